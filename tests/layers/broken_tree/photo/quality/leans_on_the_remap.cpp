// The quality measures including a remap for its indices: the circle.
#include "photo/quality/picture_quality.hpp"
#include "photo/remap/cheapest_remap.hpp"  // forbidden: photo-quality -> photo-remap
