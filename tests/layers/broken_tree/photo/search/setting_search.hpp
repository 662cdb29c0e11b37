// The search: the remaps and the viewer's writer below it, nothing to report.
#pragma once
#include "photo/remap/cheapest_remap.hpp"
#include "photo/output/viewer_program.hpp"
