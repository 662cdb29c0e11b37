// The viewer's writer calling a remap.
#include "photo/output/viewer_program.hpp"
#include "photo/remap/cheapest_remap.hpp"  // forbidden: photo-output -> photo-remap
