#include "photo/loader/picture_loader.hpp"

#include <vector>

#include "photo/loader/file_bytes.hpp"

namespace lumacoil::photo {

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
