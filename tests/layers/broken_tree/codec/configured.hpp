// A codec header that depends on a file no layer holds.
#pragma once
#include "lumacoil_config.hpp"  // forbidden: a file of no layer
