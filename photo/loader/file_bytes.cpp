#include "photo/loader/file_bytes.hpp"

#include <string>

#include "hostio/descriptor_bytes.hpp"
#include "photo/loader/decode_limits.hpp"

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

}  // namespace lumacoil::photo
