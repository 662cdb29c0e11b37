// The loader calling the search above it.
#include "photo/loader/picture_loader.hpp"
#include "photo/search/setting_search.hpp"  // forbidden: photo-loader -> photo-search
