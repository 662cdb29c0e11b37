// A PNG that comshot wrote, read back through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumacoil::pc::test {

// An RGB picture, 3 bytes a pixel.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

bool readPng(const std::string& path, RgbImage& image);

}  // namespace lumacoil::pc::test
