// The colour measures: on the palette, nothing to report.
#pragma once
#include "photo/palette/dac_palette.hpp"
