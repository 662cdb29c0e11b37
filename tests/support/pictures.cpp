/*
 * Generates pictures and palettes as plain pixel and byte arrays that are the same on every run.
 * The pictures range from one flat colour to noise, so they give a compressor anything from very
 * long runs to hardly any. rawImageFile joins a palette and a picture into the bytes of an input
 * file.
 */
#include "tests/support/pictures.hpp"

#include <random>

namespace lumacoil::testing {

Picture singleColourPicture(std::uint8_t colour) { return Picture(kPixelCount, colour); }

Picture colourCyclePicture(std::size_t count, std::uint8_t first) {
    Picture picture(kPixelCount);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        // With count 3 and first 255 the pixels go 255, 0, 1, 255. A count of zero would divide by
        // zero.
        picture[i] = static_cast<std::uint8_t>((first + i % count) % 256);
    }
    return picture;
}

Picture stripesPicture(std::size_t length, std::initializer_list<std::uint8_t> colours) {
    const std::vector<std::uint8_t> turn(colours);
    Picture picture(kPixelCount);
    // With length 2 and colours 5 and 9 the pixels go 5, 5, 9, 9, 5, 5.
    for (std::size_t i = 0; i < kPixelCount; ++i) picture[i] = turn[(i / length) % turn.size()];
    return picture;
}

Picture noisePicture(std::uint32_t seed, std::size_t colourCount) {
    std::mt19937 generator(seed);
    // Needs 1 to 256 colours: zero would wrap around to a huge upper bound.
    std::uniform_int_distribution<unsigned> colour(0, static_cast<unsigned>(colourCount - 1));
    Picture picture(kPixelCount);
    for (auto& pixel : picture) pixel = static_cast<std::uint8_t>(colour(generator));
    return picture;
}

Picture posterPicture() {
    Picture picture(kPixelCount);
    for (std::size_t y = 0; y < kScreenHeight; ++y) {
        for (std::size_t x = 0; x < kScreenWidth; ++x) {
            std::uint8_t colour = 0;
            if (y < 60) {
                colour = static_cast<std::uint8_t>(1 + y / 20);  // sky in three bands
            } else if (y < 140) {
                colour = static_cast<std::uint8_t>(x / 40 % 2 == 0 ? 10 : 11);  // columns
                // Diagonals three pixels wide, 97 apart, drawn over the columns.
                if ((x + y) % 97 < 3) colour = 12;                              // thin lines
            } else {
                colour = static_cast<std::uint8_t>(x < 160 ? 20 : 21);  // ground
                if (x > 280 && (x + y) % 2 == 0) colour = 22;           // dithered corner
            }
            picture[y * kScreenWidth + x] = colour;
        }
    }
    return picture;
}

Picture withEnding(Picture picture, std::initializer_list<std::uint8_t> ending) {
    // The ending must not be longer than the picture, or this subtraction wraps.
    std::size_t at = picture.size() - ending.size();
    for (const std::uint8_t pixel : ending) picture[at++] = pixel;
    return picture;
}

Palette rampPalette() {
    Palette palette{};
    for (std::size_t i = 0; i < kPaletteSize; ++i) {
        // The remainder keeps each value within 0 to 63; byte 3 is 21 + 1 = 22.
        palette[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 64);
    }
    return palette;
}

Bytes rawImageFile(const Palette& palette, const Picture& picture) {
    Bytes file(palette.begin(), palette.end());
    file.insert(file.end(), picture.begin(), picture.end());
    return file;
}

}  // namespace lumacoil::testing
