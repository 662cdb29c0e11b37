/*
 * Decides how a picture is enlarged or shrunk to the screen and does it in memory, either by
 * repeating each pixel as a whole block or by resampling. inMemoryScaling comes first and needs
 * only the dimensions: it refuses sizes beyond kScaledInMemory and otherwise records which blocks
 * may be used. scaleInMemory then takes that plan with the decoded pixels, settles whether the
 * blocks apply, and falls back to nearest or Lanczos resizing to the placement's size.
 */
#include "photo/scaling.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "codec/picture.hpp"
#include "photo/resampler.hpp"

namespace lumacoil::photo {

namespace {

// Signed, so that the margins in placeBlocks can go below zero when a picture overhangs the
// screen.
constexpr int kWidth = static_cast<int>(kScreenWidth);
constexpr int kHeight = static_cast<int>(kScreenHeight);

// Blocks of VGA pixels that show square: 6 across for every 5 down.
constexpr int kVgaAcross = 6;
constexpr int kVgaDown = 5;

bool fitsScreen(int width, int height, const BlockSize& b) {
    return static_cast<long long>(width) * b.across <= kWidth && static_cast<long long>(height) * b.down <= kHeight;
}

// The across count nearest to down times the aspect's ratio.
BlockSize roundedBlocks(int down, Aspect aspect) {
    // For the VGA ratio, 4 down gives 4.8, so 5 across; 2 down gives 2.4, so 2 across.
    if (aspect == Aspect::Square) return {down, down};
    return {std::max(1, static_cast<int>(std::lround(down * double(kVgaAcross) / kVgaDown))), down};
}

// Lanczos weights go negative beside sharp edges, so a sum can land below 0 or above 255 and would
// wrap in the cast without the clamp.
std::uint8_t clampedByte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

bool isPixelArt(const RgbPicture& picture) {
    std::unordered_set<std::uint32_t> colours;
    for (const Rgb& p : picture.pixels) {
        colours.insert(std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue);
        // Stops at the first colour over the limit, so a photo is usually rejected early and the
        // set stays small. Exactly kPixelArtColours colours still count as pixel art.
        if (colours.size() > kPixelArtColours) return false;
    }
    return true;
}

std::optional<BlockSize> pixelBlocks(int width, int height, Fit fit, Aspect aspect) {
    if (fit == Fit::Stretch || width < 1 || height < 1) return std::nullopt;
    const BlockSize unit = aspect == Aspect::Vga ? BlockSize{kVgaAcross, kVgaDown} : BlockSize{1, 1};
    if (fit == Fit::Cover) {
        // The smallest blocks in the aspect's ratio that leave no bar.
        const int times = std::max((kWidth + unit.across * width - 1) / (unit.across * width),
                                   (kHeight + unit.down * height - 1) / (unit.down * height));
        return BlockSize{unit.across * times, unit.down * times};
    }
    const int times = std::min(kWidth / (unit.across * width), kHeight / (unit.down * height));
    if (times >= 1) return BlockSize{unit.across * times, unit.down * times};
    // Reached when not even one 6 by 5 block per pixel fits, so the ratio is now only
    // approximated, largest blocks first. On a 320 by 200 screen, a 60 by 40 picture fails at 6 by
    // 5 (360 wide) and gets 5 by 4 (300 by 160). Square blocks find nothing here, since 1 by 1 has
    // already failed.
    for (int down = kHeight / height; down >= 1; --down) {
        const BlockSize rounded = roundedBlocks(down, aspect);
        if (fitsScreen(width, height, rounded)) return rounded;
    }
    return std::nullopt;
}

Placement placeBlocks(int width, int height, const BlockSize& blocks) {
    Placement placement;
    placement.scaledWidth = width * blocks.across;
    placement.scaledHeight = height * blocks.down;
    // Negative when the blocks cover more than the screen: 360 on a width of 320 gives -20, the
    // part cut off on the left.
    placement.left = (kWidth - placement.scaledWidth) / 2;
    placement.top = (kHeight - placement.scaledHeight) / 2;
    return placement;
}

RgbPicture repeatPixels(const RgbPicture& picture, const BlockSize& blocks) {
    return nearestResize(picture, picture.width * blocks.across, picture.height * blocks.down);
}

RgbPicture nearestResize(const RgbPicture& picture, int width, int height) {
    RgbPicture out{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (int y = 0; y < height; ++y) {
        // The source pixel under the centre; in whole blocks, exactly y / blocks.down.
        const auto sy = static_cast<std::size_t>((2 * static_cast<long long>(y) + 1) * picture.height / (2LL * height));
        for (int x = 0; x < width; ++x) {
            const auto sx = static_cast<std::size_t>((2 * static_cast<long long>(x) + 1) * picture.width / (2LL * width));
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                picture.pixels[sy * static_cast<std::size_t>(picture.width) + sx];
        }
    }
    return out;
}

RgbPicture lanczosResize(const RgbPicture& picture, int width, int height) {
    RowResampler resampler(picture.width, picture.height, width, height, 3, ResampleKernel::Lanczos3);
    std::vector<float> row(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const Rgb* source = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        for (std::size_t x = 0; x < static_cast<std::size_t>(picture.width); ++x) {
            row[3 * x] = source[x].red;
            row[3 * x + 1] = source[x].green;
            row[3 * x + 2] = source[x].blue;
        }
        resampler.addRow(row.data());
    }
    const std::vector<float>& both = resampler.result();
    RgbPicture out{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = {clampedByte(both[3 * i]), clampedByte(both[3 * i + 1]), clampedByte(both[3 * i + 2])};
    }
    return out;
}

namespace {

std::uint64_t area(int width, int height) { return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height); }

}  // namespace

std::optional<InMemoryScaling> inMemoryScaling(int width, int height, Fit fit, Aspect aspect, ScaleFilter filter,
                                               const Placement& placement) {
    if (area(width, height) > kScaledInMemory) return std::nullopt;
    const std::optional<BlockSize> blocks = pixelBlocks(width, height, fit, aspect);
    const bool blocksFit = blocks && area(width * blocks->across, height * blocks->down) <= kScaledInMemory;
    if (area(placement.scaledWidth, placement.scaledHeight) > kScaledInMemory && !blocksFit) return std::nullopt;
    InMemoryScaling scaling;
    // Auto wants real enlargement both ways; Nearest below accepts blocks of 1 too.
    const bool wholeBlocks = blocksFit && blocks->across >= 2 && blocks->down >= 2;
    if (filter == ScaleFilter::Nearest ? blocksFit : filter == ScaleFilter::Auto && wholeBlocks) {
        scaling.blocks = blocks;
        // Dimensions can't tell pixel art from a photo, so under Auto scaleInMemory decides by
        // counting colours.
        scaling.blocksOnlyForPixelArt = filter == ScaleFilter::Auto;
    }
    return scaling;
}

RgbPicture scaleInMemory(const RgbPicture& whole, const InMemoryScaling& scaling, ScaleFilter filter,
                         Placement& placement) {
    if (scaling.blocks && (!scaling.blocksOnlyForPixelArt || isPixelArt(whole))) {
        // Replaces the caller's placement, which must be read after this call, as the block size
        // can differ from the size planned.
        placement = placeBlocks(whole.width, whole.height, *scaling.blocks);
        return repeatPixels(whole, *scaling.blocks);
    }
    if (whole.width == placement.scaledWidth && whole.height == placement.scaledHeight) return whole;
    return filter == ScaleFilter::Nearest ? nearestResize(whole, placement.scaledWidth, placement.scaledHeight)
                                          : lanczosResize(whole, placement.scaledWidth, placement.scaledHeight);
}

}  // namespace lumacoil::photo
