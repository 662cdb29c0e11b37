// The photo library calling the loader above it.
#include "photo/frame.hpp"
#include "photo/loader/picture_loader.hpp"  // forbidden: photo -> photo-loader
