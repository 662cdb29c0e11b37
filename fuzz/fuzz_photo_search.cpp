// imgcom's remap and search on random frames: whatever the frame, palette and settings, the
// indices stay inside the palette, the viewer program is never larger than 64,813 bytes, and
// its pixels, read back by the layout and decoded, are exactly the indices chosen.
//
// Input: a settings byte block, then the frame as records of (red, green, blue, length - 1),
// each a stretch of that colour in stream order, repeated until the 64,000 pixels are full.
//   byte 0  palette size 1 to 48 (remap only; 255 gives 256, where only some colours can be
//           run-coded) or colour count 2 to 17 (search): a run takes long under the
//           sanitizers, and a few colours reach the same code
//   byte 1  tolerance in quarter levels (a remap only: with bit 3 of byte 3, a byte price of
//           4 x byte 1 instead, for the cheapest remap; with bit 5, that price for the
//           SSIM-aware remap in two rounds, which moves the palette too, colour first with
//           bit 6 as well)
//   byte 2  dither: below 192 none, else (byte - 192) / 63
//   byte 3  low four bits 0001: run the whole search (libimagequant's palette, the grid, the
//           choice), bit 4 set as well: with a --max-bytes of 1,500 + 256 * byte 4, bit 5 (and
//           not bit 4): with --min-ssim 1, the best, whose candidates include libimagequant's own
//           pictures; bit 2 with a remap only: entry 0 is the background; bit 7 with a remap
//           only: libimagequant's own picture of up to the palette size's colours instead (its
//           dither as byte 2's, its DAC levels rounded with bit 0 of byte 1, else cut)
//   then, for a remap only, the palette's DAC colours, three bytes each (the low 6 bits)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_checks.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/search/setting_search.hpp"
#include "photo/output/viewer_program.hpp"

namespace {

using namespace lumacoil;
using namespace lumacoil::photo;
using fuzzing::require;

constexpr std::size_t kSettingsSize = 5;

Frame frameOf(std::span<const std::uint8_t> records) {
    Frame frame;
    if (records.size() < 4) return frame;
    std::size_t at = 0;
    for (std::size_t p = 0; p < kPixelCount;) {
        const std::uint8_t* r = records.data() + at;
        const std::size_t length = std::min<std::size_t>(r[3] + 1U, kPixelCount - p);
        for (std::size_t i = 0; i < length; ++i) frame.pixels[p + i] = {r[0], r[1], r[2]};
        p += length;
        at = at + 8 <= records.size() ? at + 4 : 0;
    }
    return frame;
}

void checkProgram(const DacPalette& palette, const Indices& indices) {
    require(indices.size() == kPixelCount, "indices for every pixel");
    for (const std::uint8_t index : indices) require(index < palette.colours.size(), "index outside the palette");
    const Palette raw = palette.rawPalette();
    const ViewerProgram program = viewerProgramOf(raw, indices);
    require(program.bytes.size() <= kUncompressedViewerSize,
            "a program of " + std::to_string(program.bytes.size()) + " bytes");
    require(program.bytes.size() == viewerSize(indices), "viewerSize is not the program's size");
    require(program.compressed == (program.bytes.size() < kUncompressedViewerSize), "the variant");
    fuzzing::checkExecutable(program.bytes, program.compressed, indices, raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kSettingsSize) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t count = input[0] == 255 ? 256 : input[0] % 48 + 1U;
    const double dither = input[2] < 192 ? 0 : (input[2] - 192) / 63.0;
    RemapMethod method = GreedyRemap{.tolerance = input[1] / 4.0, .dither = dither};

    if ((input[3] & 0x0F) == 1) {
        SearchGoal goal;
        goal.maxColours = static_cast<int>(2 + count % 16);
        goal.dither = dither;
        if ((input[3] & 0x10) != 0) goal.maxBytes = 1500 + 256 * std::size_t{input[4]};
        if ((input[3] & 0x30) == 0x20) goal.minSsim = 1.0;
        const Frame frame = frameOf(input.subspan(kSettingsSize));
        const SearchResult result = searchSettings(frame, goal);
        if (!result.chosen) {
            require(goal.maxBytes.has_value(), "no choice without a size limit");
            for (const Candidate& c : result.tried) require(c.bytes > *goal.maxBytes, "a fitting candidate was left");
            return 0;
        }
        const Candidate& chosen = result.tried[*result.chosen];
        require(!goal.maxBytes || chosen.bytes <= *goal.maxBytes, "the choice does not fit");
        require(chosen.bytes == viewerSize(result.indices), "the choice's size is not its program's");
        checkProgram(result.palette, result.indices);
        return 0;
    }

    const std::size_t paletteBytes = std::min(3 * count, size - kSettingsSize);
    std::vector<Rgb> colours;
    for (std::size_t i = 0; i + 3 <= paletteBytes; i += 3) {
        const auto level = [&](std::size_t at) { return widenDacValue(input[kSettingsSize + i + at] & 0x3F); };
        colours.push_back({level(0), level(1), level(2)});
    }
    if ((input[3] & 8) != 0) method = CheapestRemap{.bytePrice = 4.0 * input[1]};
    if ((input[3] & 0x20) != 0) {
        method = SsimAwareRemap{.bytePrice = 4.0 * input[1], .rounds = 2, .colourFirst = (input[3] & 0x40) != 0};
    }
    if ((input[3] & 0x80) != 0) {
        method = QuantizerRemap{.colours = std::max(2, static_cast<int>(count)), .dither = dither,
                                .levels = (input[1] & 1) != 0 ? DacLevels::Nearest : DacLevels::Cut};
    }
    const DacPalette palette = dacPaletteOf(colours, (input[3] & 4) != 0, {});
    const Frame frame = frameOf(input.subspan(kSettingsSize + paletteBytes));
    const Remapped remapped = remapFrame(frame, palette, method);
    const Remapped again = remapFrame(frame, palette, method);
    require(remapped.indices == again.indices && remapped.palette.colours == again.palette.colours,
            "the remap is not repeatable");
    checkProgram(remapped.palette, remapped.indices);
    return 0;
}
