// The decoding part reads bytes in memory, never a descriptor.
#include "photo/loader/picture_loader.hpp"
#include "hostio/input_file.hpp"  // forbidden: photo-loader -> hostio
