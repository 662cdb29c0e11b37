// A file of photo/ outside its rooms.
#include "photo/frame/frame.hpp"  // forbidden: photo -> photo-frame
