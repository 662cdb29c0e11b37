// The frame's resampler on the portable arithmetic: nothing to report.
#include "photo/maths/portable_math.hpp"
