// The loader's reading of a descriptor: the loader and the input files, nothing to report.
#pragma once
#include "photo/loader/picture_loader.hpp"
#include "hostio/input_file.hpp"
