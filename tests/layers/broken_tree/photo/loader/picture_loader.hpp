// The loader: the photo library and the input files, nothing to report.
#pragma once
#include "photo/frame/frame.hpp"
#include "hostio/input_file.hpp"
