// A BMP source that keeps to its layer: nothing here may be reported.
#include <cstring>
#include "bmp/bmp_import.hpp"
#include "codec/picture.hpp"
#include "dos/runtime.hpp"
