// The colour measures speaking the remaps' vocabulary above them.
#include "photo/colour/cielab.hpp"
#include "photo/remap/vocabulary.hpp"  // forbidden: photo-colour -> photo-remap-terms
