// The headers imgcom reads itself before libvips decodes a picture, on arbitrary bytes: a
// TIFF's first directory, a PNG's header, a JPEG's markers and a BMP's headers, each read as
// that format whatever the bytes, and the bytes as a picture's file name for its DOS name.
// None may crash, read outside the bytes or loop; the DOS name always has 1 to 8 characters
// that DOS allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "photo/names/dos_name.hpp"
#include "photo/loader/decode_cost.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumacoil::photo;
    const ReadAt readAt = [&](std::uint64_t offset, std::size_t wanted, void* to) {
        if (offset > size || wanted > size - offset) return false;
        if (wanted > 0) std::memcpy(to, data + offset, wanted);
        return true;
    };
    for (const char* loader : {"VipsForeignLoadTiffSource", "VipsForeignLoadPngSource", "VipsForeignLoadJpegSource"}) {
        (void)decodeCost(loader, readAt);
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string problem;
    if (const auto extent = bmpExtent(bytes, problem)) (void)bmpCost(*extent);
    const std::string base = dosBaseName(bytes);
    constexpr std::string_view kAllowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_{}~`";
    if (base.empty() || base.size() > kDosBaseLength || base.find_first_not_of(kAllowed) != std::string::npos ||
        isDosDeviceName(base)) {
        std::abort();
    }
    return 0;
}
