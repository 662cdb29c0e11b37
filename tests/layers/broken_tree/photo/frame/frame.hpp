// The photo frame: nothing to report.
#pragma once
#include <vector>
#include "codec/picture.hpp"
