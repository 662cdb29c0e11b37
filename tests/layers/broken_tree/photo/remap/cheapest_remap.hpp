// A remap: its vocabulary and the quality measures, nothing to report.
#pragma once
#include "photo/remap/vocabulary.hpp"
#include "photo/quality/picture_quality.hpp"
