// What imgcom's own measures say of any picture against its frame, for scripts/bench-set: it
// scores the files other quantizers make, as well as imgcom's, with the same code the search
// uses.
//
// Usage: frame_measure WIDTH HEIGHT FRAME.RGB SHOWN.RGB   (each WIDTH x HEIGHT x 3 bytes of
// 8-bit sRGB, top row first); prints one line: "ssim S psnr P banding B seen-bands V
// seen-noise N" (the last two: photo/quality/visible_artefacts.hpp).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/quality/visible_artefacts.hpp"

namespace {

using namespace lumacoil::photo;

[[nodiscard]] bool readFrame(const char* path, Frame& frame) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() != frame.pixelCount() * 3) return false;
    for (std::size_t i = 0; i < frame.pixelCount(); ++i) {
        frame.pixels[i] = {static_cast<std::uint8_t>(bytes[3 * i]), static_cast<std::uint8_t>(bytes[3 * i + 1]),
                           static_cast<std::uint8_t>(bytes[3 * i + 2])};
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: frame_measure WIDTH HEIGHT FRAME.RGB SHOWN.RGB\n", stderr);
        return 2;
    }
    const auto width = std::strtoul(argv[1], nullptr, 10), height = std::strtoul(argv[2], nullptr, 10);
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        std::fputs("frame_measure: WIDTH and HEIGHT must be 1 to 4096\n", stderr);
        return 2;
    }
    Frame reference = blankFrame(width, height), shown = blankFrame(width, height);
    if (!readFrame(argv[3], reference) || !readFrame(argv[4], shown)) {
        std::fputs("frame_measure: a file is not WIDTH x HEIGHT x 3 bytes\n", stderr);
        return 1;
    }
    const PictureQuality quality = measureQuality(reference, shown);
    const VisibleArtefacts seen = measureArtefacts(reference, shown);
    std::printf("ssim %.6f psnr %.4f banding %.4f seen-bands %.4f seen-noise %.4f\n", quality.ssim, quality.psnr,
                quality.banding, seen.banding, seen.noise);
    return 0;
}
