// Viewer bytes that need the emulated PC.
#pragma once
#include <array>
#include "pc/emulated_pc.hpp"  // forbidden: viewer -> pc
