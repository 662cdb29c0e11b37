// The BMP import reaching up into the photo pipeline.
#include "bmp/bmp_import.hpp"
#include "photo/frame/frame.hpp"  // forbidden: bmp -> photo-frame
