// A fresh directory for one test's files, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/programs.hpp"

namespace lumacoil::pc::test {

// The project's scratch directory, and its files as bytes.
using TempDir = lumacoil::testing::ScratchDirectory;

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    const std::string text = lumacoil::testing::readFile(path);
    return {text.begin(), text.end()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    lumacoil::testing::writeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// An RGB PNG read back through libpng, 3 bytes a pixel.
struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

bool readPng(const std::string& path, RgbImage& image);

}  // namespace lumacoil::pc::test
