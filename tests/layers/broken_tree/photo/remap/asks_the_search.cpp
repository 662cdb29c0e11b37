// A remap calling the search above it.
#include "photo/remap/cheapest_remap.hpp"
#include "photo/search/setting_search.hpp"  // forbidden: photo-remap -> photo-search
