// The photo pipeline using the DOS services.
#include "photo/frame/frame.hpp"
#include "dos/runtime.hpp"  // forbidden: photo-frame -> dos
