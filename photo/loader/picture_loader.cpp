/*
 * Starting the library always succeeds, and stopping it does nothing.
 */
#include "photo/loader/picture_loader.hpp"

namespace lumacoil::photo {

bool startPictureLibrary(const char*, std::string&) { return true; }

void stopPictureLibrary() {}

}  // namespace lumacoil::photo
