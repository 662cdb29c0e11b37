// A core header that reaches up into the BMP import plugged into it.
#pragma once
#include "codec/picture.hpp"    // allowed: the layer below
#include "bmp/bmp_import.hpp"   // forbidden: core -> bmp
