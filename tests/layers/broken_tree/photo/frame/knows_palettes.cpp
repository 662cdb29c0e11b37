// The frame reaching up into the palette built on it.
#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"  // forbidden: photo-frame -> photo-palette
