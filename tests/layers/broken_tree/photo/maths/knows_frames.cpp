// The portable arithmetic reaching up into the rooms it serves.
#include "photo/frame/frame.hpp"  // forbidden: photo-maths -> photo-frame
