// The census, the encoder and the palette packing against the floor of all work on a picture:
// a plain copy of the same 64,000 bytes, measured in the same run. Each benchmark is given as
// a ratio to that floor at the end of the output, so the figure does not depend on how fast
// the machine is.
//
// Picture classes: one colour (the longest runs, the shortest stream), poster-like (large
// flat areas, bands and a dithered corner) and noise (no runs; all 256 indices used, so the
// encoder is given the table of a 255-colour noise picture instead).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "codec/palette_packing.hpp"
#include "tests/support/pictures.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

using namespace lumacoil;
using testing::Picture;

enum PictureClass : int { kOneColour, kPoster, kNoise };

const Picture& picture(int which) {
    static const std::map<int, Picture> pictures{
        {kOneColour, testing::singleColourPicture(7)},
        {kPoster, testing::posterPicture()},
        {kNoise, testing::noisePicture(1999, 255)},
    };
    return pictures.at(which);
}

const char* className(int which) {
    switch (which) {
        case kOneColour: return "one_colour";
        case kPoster: return "poster";
        default: return "noise";
    }
}

PixelSpan pixelsOf(int which) { return PixelSpan(picture(which).data(), kPixelCount); }

void BM_CopyFloor(benchmark::State& state) {
    const Picture& source = picture(kPoster);
    std::vector<std::uint8_t> copy(kPixelCount);
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), kPixelCount);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPixelCount));
}

void BM_TakeColourCensus(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const PixelSpan pixels = pixelsOf(which);
    state.SetLabel(className(which));
    for (auto _ : state) {
        ColourCensus census = takeColourCensus(pixels);
        benchmark::DoNotOptimize(census);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPixelCount));
}

void BM_EncodePixels(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const PixelSpan pixels = pixelsOf(which);
    const EscapeTable table = buildEscapeTable(takeColourCensus(pixels));
    state.SetLabel(className(which));
    MemorySink sink;
    sink.bytes.reserve(kPixelCount);
    for (auto _ : state) {
        sink.bytes.clear();
        encodePixels(pixels, table, sink);
        benchmark::DoNotOptimize(sink.bytes.data());
        benchmark::ClobberMemory();
    }
    state.counters["stream_bytes"] = static_cast<double>(sink.bytes.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPixelCount));
}

void BM_PackPalette(benchmark::State& state) {
    const Palette palette = testing::rampPalette();
    for (auto _ : state) {
        PackedPalette packed = packPalette(palette);
        benchmark::DoNotOptimize(packed);
    }
}

BENCHMARK(BM_CopyFloor);
BENCHMARK(BM_TakeColourCensus)->Arg(kOneColour)->Arg(kPoster)->Arg(kNoise);
BENCHMARK(BM_EncodePixels)->Arg(kOneColour)->Arg(kPoster)->Arg(kNoise);
BENCHMARK(BM_PackPalette);

}  // namespace

int main(int argc, char** argv) {
    return lumacoil::bench::runWithRatios(argc, argv, "BM_CopyFloor", "a copy of the same 64,000 bytes");
}
