// The DOS names reaching into the pictures.
#include "photo/frame/frame.hpp"  // forbidden: photo-names -> photo-frame
