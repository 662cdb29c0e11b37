// The report of what a file read as a viewer executable holds: what `comshot --info` prints,
// and what the browser page shows of a viewer.
#pragma once

#include <string>

#include "codec/viewer_reader.hpp"

namespace lumacoil {

// The report, one item a line, each ending in "\n". Bounded whatever the file holds.
[[nodiscard]] std::string describeViewer(const std::string& name, const ViewerReading& reading);

// Why the file is not a viewer as the tools write one, in one line (the first thing that
// differs); empty when it is one.
[[nodiscard]] std::string whyNotAsWritten(const ViewerReading& reading);

// One line on how the decoding ended, e.g. "64,000 pixels, the whole stream".
[[nodiscard]] std::string describeDecoding(const ViewerReading& reading);

}  // namespace lumacoil
