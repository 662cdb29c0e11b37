// Host files that depend on the DOS services: the layer check must refuse it.
#pragma once
#include <fcntl.h>                  // allowed here: hostio/ is the host's layer
#include "hostio/input_file.hpp"    // allowed: its own folder
#include "dos/runtime.hpp"          // forbidden
