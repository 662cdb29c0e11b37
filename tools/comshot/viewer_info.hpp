// What `comshot --info` prints about a file read as a viewer executable.
#pragma once

#include <string>

#include "core/viewer_reader.hpp"

namespace lumacoil::comshot {

// The report, one item a line, each ending in "\n". Bounded whatever the file holds.
std::string describeViewer(const std::string& name, const ViewerReading& reading);

// One line on how the decoding ended, e.g. "64,000 pixels, the whole stream".
std::string describeDecoding(const ViewerReading& reading);

}  // namespace lumacoil::comshot
