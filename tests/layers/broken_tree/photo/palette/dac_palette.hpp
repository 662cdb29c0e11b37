// The palette: on the frame, nothing to report.
#pragma once
#include "photo/frame/frame.hpp"
