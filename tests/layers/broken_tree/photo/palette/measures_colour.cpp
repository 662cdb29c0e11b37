// The palette reaching up into the colour measures built on it.
#include "photo/palette/dac_palette.hpp"
#include "photo/colour/cielab.hpp"  // forbidden: photo-palette -> photo-colour
