// Viewer bytes that need the emulated PC: the layer check must refuse it.
#pragma once
#include <array>
#include "pc/emulated_pc.hpp"  // forbidden
