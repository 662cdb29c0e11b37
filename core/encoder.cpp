#include "core/encoder.hpp"

namespace lumacoil {

void ByteSink::flush() {
    if (used_ == 0) return;
    drain(std::span<const std::uint8_t>(buffer_.data(), used_));
    used_ = 0;
}

void FileSink::drain(std::span<const std::uint8_t> bytes) { run_.writeBlock(file_, bytes); }

void MemorySink::drain(std::span<const std::uint8_t> block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
}

namespace {

// A run can grow by three while its count is below this; at 252 the next equal pixel closes
// it with 253, the largest count.
constexpr std::uint8_t kRunGrowthLimit = 252;

}  // namespace

// One cycle per item, with positions p counted from 1 to L as the run rules are stated:
//  1. x = pixel p.
//  2. An open run that x does not continue is written (its colour is pixel p - 1).
//  3. x without an escape code is a literal.
//  4. With p + 2 < L, pixel p + 1 = x and count < 252:
//     pixel p + 2 = x as well: the run takes three pixels and stays open;
//     otherwise the run takes the pair and is written, and the pixel after the pair goes out
//     as a literal whatever its colour.
//  5. Otherwise the run, if any, takes x and is written; without one, x is a literal.
// So a triple that would end at the last pixel is never looked at, and a run still open at
// one of the last three positions ends there.
void encodePixels(std::span<const std::uint8_t> pixels, const EscapeTable& table, ByteSink& sink) {
    const std::size_t last = pixels.size();  // L
    const auto pixel = [pixels](std::size_t p) { return pixels[p - 1]; };

    std::uint8_t count = 0;
    bool runOpen = false;
    const auto writeRun = [&](std::uint8_t colour) {
        sink.put(table.escapeCodeOf(colour));
        sink.put(count);
        count = 0;
    };

    std::size_t p = 1;
    while (p <= last) {
        const std::uint8_t x = pixel(p);
        if (runOpen && x != pixel(p - 1)) {
            writeRun(pixel(p - 1));
            runOpen = false;
        }
        if (!table.hasEscapeCode(x)) {
            sink.put(x);
            p += 1;
            continue;
        }
        if (p + 2 < last && pixel(p + 1) == x && count < kRunGrowthLimit) {
            if (pixel(p + 2) == x) {
                count = static_cast<std::uint8_t>(count + 3);
                p += 3;
                runOpen = true;
            } else {
                count = static_cast<std::uint8_t>(count + 2);
                p += 2;
                writeRun(x);
                runOpen = false;
                sink.put(pixel(p));
                p += 1;
            }
            continue;
        }
        runOpen = false;
        if (count > 0) {
            count = static_cast<std::uint8_t>(count + 1);
            p += 1;
            writeRun(x);
        } else {
            sink.put(x);
            p += 1;
        }
    }
    sink.flush();
}

void encodePixels(dos::Runtime& run, dos::FileHandle output, PixelSpan pixels,
                  const EscapeTable& table) {
    FileSink sink(run, output);
    encodePixels(pixels, table, sink);
}

}  // namespace lumacoil
