// The photo pipeline reaching the DOS services by a relative path.
#include "frame.hpp"          // allowed: next to it
#include "../../dos/runtime.hpp"  // forbidden: photo-frame -> dos
