// The BMP import reaching up into the photo pipeline.
#include "bmp/bmp_import.hpp"
#include "photo/frame.hpp"  // forbidden: bmp -> photo
