// The remaps' vocabulary naming a remap: the circle through quality, refused here and in
// every room that includes the vocabulary without being allowed the remaps.
#pragma once
#include "photo/palette/dac_palette.hpp"
#include "photo/remap/cheapest_remap.hpp"  // forbidden: photo-remap-terms -> photo-remap
