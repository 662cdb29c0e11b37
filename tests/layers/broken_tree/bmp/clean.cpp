// A BMP source that keeps to its layer: nothing here may be reported.
#include <cstring>
#include "bmp/bmp_import.hpp"
#include "core/raw_image.hpp"
#include "dos/runtime.hpp"
