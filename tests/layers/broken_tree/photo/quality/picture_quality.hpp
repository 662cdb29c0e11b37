// The quality measures: the colour measures and the remaps' vocabulary, whose own forbidden
// include is refused here too.
#pragma once
#include "photo/colour/cielab.hpp"
#include "photo/remap/vocabulary.hpp"  // allowed, but it brings photo/remap/cheapest_remap.hpp
