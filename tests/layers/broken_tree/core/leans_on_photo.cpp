// The run sequence borrowing the photo frame.
#include "core/run_sequence.hpp"
#include "photo/frame/frame.hpp"   // forbidden: core -> photo-frame
