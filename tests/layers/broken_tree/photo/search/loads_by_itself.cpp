// The search calling the loader above it.
#include "photo/search/setting_search.hpp"
#include "photo/loader/picture_loader.hpp"  // forbidden: photo-search -> photo-loader
