// Scaling a small picture to its place on the screen, in memory, pixel by pixel.
//
// Pixel art (a sprite, an icon, a game's screenshot: at most kPixelArtColours colours) that is
// enlarged at least twice is scaled by repeating pixels, so that each of its pixels becomes an
// exact block. The blocks are whole numbers of screen pixels across and down, in the aspect's
// ratio: as many across as down with square pixels, 6 across for 5 down with VGA pixels (5:6
// shown), so that the blocks show square. Where no 6:5 pair fits a picture (one wider than 53
// pixels, or taller than 40), the across count is the down count times 6/5, rounded: as near
// square as whole numbers allow.
//
// Other small pictures are resampled with Lanczos 3 here rather than by libvips, which enlarges
// with a bicubic interpolator on a grid shifted by about half a pixel: each output pixel's
// centre is mapped to the source as (x + 0.5) / scale, as Pillow and ImageMagick map it, so a
// picture stays centred however it is enlarged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/picture.hpp"
#include "photo/frame/frame.hpp"
#include "photo/frame/framing.hpp"

namespace lumacoil::photo {

enum class ScaleFilter : std::uint8_t {
    Auto,     // repeated pixels for pixel art enlarged at least twice, Lanczos otherwise
    Nearest,  // repeated pixels (whole blocks where the picture is enlarged)
    Lanczos,
};

inline constexpr std::size_t kPixelArtColours = 256;

// A picture of 8-bit sRGB pixels, row by row.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

// True when the picture has at most kPixelArtColours distinct colours.
[[nodiscard]] bool isPixelArt(const RgbPicture& picture);

// The size of the blocks each source pixel becomes: whole screen pixels across and down.
struct BlockSize {
    int across = 1;
    int down = 1;
    friend bool operator==(const BlockSize&, const BlockSize&) = default;
};

// The largest blocks with which a width x height picture fits the screen (Fit::Contain), or
// the smallest with which it covers it (Fit::Cover); none for Fit::Stretch.
[[nodiscard]] std::optional<BlockSize> pixelBlocks(int width, int height, Fit fit, Aspect aspect);

// The placement of the picture drawn in blocks: centred, cut where it covers.
[[nodiscard]] Placement placeBlocks(int width, int height, const BlockSize& blocks);

// Every pixel repeated into a block.
[[nodiscard]] RgbPicture repeatPixels(const RgbPicture& picture, const BlockSize& blocks);

// Each output pixel is the source pixel under its centre (for shrinking, or a stretch).
[[nodiscard]] RgbPicture nearestResize(const RgbPicture& picture, int width, int height);

// Lanczos 3 to width x height, centred as above; a shrunk axis widens the kernel by the scale.
[[nodiscard]] RgbPicture lanczosResize(const RgbPicture& picture, int width, int height);

// Pictures of at most this many pixels, before and after scaling, are scaled in memory; the
// loader shrinks larger ones through libvips, which holds no more than a few rows at a time.
inline constexpr std::uint64_t kScaledInMemory = 4 * kPixelCount;

// How a picture is scaled in memory, decided from its size before it is decoded: whether it
// is drawn in blocks, and for ScaleFilter::Auto only if it is pixel art (which only its pixels
// tell), or resampled to its placement.
struct InMemoryScaling {
    std::optional<BlockSize> blocks;   // the blocks it may be drawn in
    bool blocksOnlyForPixelArt = false;
};

// None when the picture, or what it is scaled to, is too large to be scaled in memory. Pixel
// art enlarged at least twice (ScaleFilter::Auto) and any picture with ScaleFilter::Nearest
// are drawn in the largest blocks that fit, when those fit in memory.
[[nodiscard]] std::optional<InMemoryScaling> inMemoryScaling(int width, int height, Fit fit, Aspect aspect,
                                                             ScaleFilter filter, const Placement& placement);

// The whole picture scaled as decided: in blocks (the placement becoming the blocks'), or by
// nearest pixels or Lanczos 3 to the placement's size (a picture already of that size as it is).
[[nodiscard]] RgbPicture scaleInMemory(const RgbPicture& whole, const InMemoryScaling& scaling, ScaleFilter filter,
                                       Placement& placement);

}  // namespace lumacoil::photo
