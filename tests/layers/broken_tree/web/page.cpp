// The page: the codec and the photo library, never the libvips loader.
#include "photo/frame.hpp"
#include "core/run_sequence.hpp"
#include "photo/loader/picture_loader.hpp"  // forbidden: web -> photo-loader
