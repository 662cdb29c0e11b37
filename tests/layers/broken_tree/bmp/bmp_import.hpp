// The BMP import, plugged into the run sequence: nothing to report.
#pragma once
#include "core/run_sequence.hpp"
