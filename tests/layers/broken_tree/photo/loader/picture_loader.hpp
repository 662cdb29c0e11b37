// The loader: the photo library, nothing to report.
#pragma once
#include "photo/frame/frame.hpp"
