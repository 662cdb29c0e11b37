// The page: the codec and the photo library, never the libvips loader.
#include "photo/frame/frame.hpp"
#include "photo/search/setting_search.hpp"
#include "core/run_sequence.hpp"
#include "photo/loader/picture_loader.hpp"  // forbidden: web -> photo-loader
