// The viewer's writer: on the codec, nothing to report.
#pragma once
#include "codec/picture.hpp"
