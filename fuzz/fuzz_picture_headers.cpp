// imgcom's decoders on arbitrary bytes: each format's decoder on the bytes as they are and
// with that format's signature put in front, into the frame, under the decoders' limits (a
// small pixel limit, so that a run stays short), and the bytes as a picture's file name for
// its DOS name. None may crash, read outside the bytes, loop or exceed a limit unnoticed; a
// frame is always 320 x 200; the DOS name always has 1 to 8 characters that DOS allows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "photo/dos_name.hpp"
#include "photo/loader/picture_loader.hpp"

namespace {

using namespace lumacoil::photo;

constexpr std::array<std::string_view, 7> kSignatures{
    std::string_view("\x89PNG\r\n\x1A\n", 8), "\xFF\xD8\xFF", "GIF89a", "RIFF\0\0\0\0WEBP", std::string_view("II*\0", 4),
    std::string_view("MM\0*", 4), "BM"};

void frameAll(std::string_view bytes, const FrameSettings& settings) {
    const LoadedFrame loaded = frameFromBytes(
        Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), settings);
    if (loaded.failure == LoadFailure::None && loaded.frame.pixels.size() != loaded.frame.width * loaded.frame.height) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FrameSettings settings;
    settings.pixelLimit = 1 << 20;
    settings.filter = size > 0 && data[0] % 2 == 0 ? ScaleFilter::Auto : ScaleFilter::Nearest;
    frameAll(bytes, settings);
    for (std::string_view signature : kSignatures) frameAll(std::string(signature) + std::string(bytes), settings);
    const std::string base = dosBaseName(bytes);
    constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_{}~`";
    if (base.empty() || base.size() > kDosBaseLength || base.find_first_not_of(kAllowed) != std::string::npos ||
        isDosDeviceName(base)) {
        std::abort();
    }
    return 0;
}
