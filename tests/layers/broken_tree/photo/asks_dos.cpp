// The photo pipeline using the DOS services.
#include "photo/frame.hpp"
#include "dos/runtime.hpp"  // forbidden: photo -> dos
