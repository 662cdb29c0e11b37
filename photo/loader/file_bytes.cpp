#include "photo/loader/file_bytes.hpp"

#include <string>

#include "hostio/descriptor_bytes.hpp"
#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_loader.hpp"

namespace lumacoil::photo {

DecodeFailure readFileBytes(int descriptor, std::vector<std::uint8_t>& bytes) {
    if (const hostio::HostError error = hostio::readFromStart(descriptor, kMostFileBytes, bytes); error.failed()) {
        return {LoadFailure::CannotOpen, hostio::reasonOf(error)};
    }
    if (bytes.size() > kMostFileBytes) {
        bytes.clear();
        return {LoadFailure::TooCostly, "a file of more than " + std::to_string(kMostFileBytes >> 20) + " MB"};
    }
    return {};
}

// Here rather than beside frameFromBytes: the loader's reading of a descriptor is this file's
// alone, so that the page builds the rest without the host's layer.
LoadedFrame loadFrame(int descriptor, const FrameSettings& settings) {
    std::vector<std::uint8_t> bytes;
    if (DecodeFailure failure = readFileBytes(descriptor, bytes); failure.failed()) {
        LoadedFrame loaded;
        loaded.failure = failure.failure;
        loaded.reason = std::move(failure.reason);
        return loaded;
    }
    return frameFromBytes(bytes, settings);
}

}  // namespace lumacoil::photo
