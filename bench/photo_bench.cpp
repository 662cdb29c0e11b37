// The costs of one try of imgcom's search on a photo-like frame: the nearest-colour remap, the
// run-aware remap at a low and a high byte price, the SSIM-aware remap and the scoring, each
// against the floor of all work on a frame, a plain copy of its 64,000 pixels, measured in the
// same run, and given as a ratio to it at the end, so the figures do not depend on how fast the
// machine is.
//
// The frame: smooth shading in three channels, a textured band and a little noise, so that a
// 256-colour palette spreads over it as over a photo's; the palettes come from libimagequant.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "photo/palette/dac_palette.hpp"
#include "photo/frame/frame.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/remap/ssim_aware_remap.hpp"
#include "photo/quality/visible_artefacts.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

using namespace lumacoil::photo;

std::uint8_t level(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }

const Frame& photoLikeFrame() {
    static const Frame frame = [] {
        Frame made;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-4, 4);
        for (std::size_t y = 0; y < made.height; ++y) {
            for (std::size_t x = 0; x < made.width; ++x) {
                const double u = double(x) / double(made.width), v = double(y) / double(made.height);
                const double texture = y > 120 && y < 170 ? 30 * std::sin(double(x) * 0.9) * std::cos(double(y) * 1.3) : 0;
                made.pixels[y * made.width + x] = {level(120 + 90 * std::sin(3 * u + v) + texture + noise(random)),
                                                   level(100 + 80 * std::cos(2 * v - u) + texture + noise(random)),
                                                   level(90 + 70 * std::sin(5 * u * v) - texture + noise(random))};
            }
        }
        return made;
    }();
    return frame;
}

const DacPalette& paletteOf(int colours) {
    static std::map<int, DacPalette> palettes;
    auto found = palettes.find(colours);
    if (found == palettes.end()) found = palettes.emplace(colours, proposePalette(photoLikeFrame(), colours, false, {})).first;
    return found->second;
}

void BM_FrameCopyFloor(benchmark::State& state) {
    const Frame& frame = photoLikeFrame();
    std::vector<Rgb> copy(frame.pixelCount());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.pixels.data(), copy.size() * sizeof(Rgb));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_ProposePalette(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(proposePalette(photoLikeFrame(), int(state.range(0)), false, {}));
}

void BM_NearestColours(benchmark::State& state) {
    const DacPalette& palette = paletteOf(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nearestColours(photoLikeFrame(), palette));
}

// Arguments: colours, byte price.
void BM_CheapestRemap(benchmark::State& state) {
    const Frame& frame = photoLikeFrame();
    const DacPalette& palette = paletteOf(int(state.range(0)));
    const NearestColours nearest = nearestColours(frame, palette);
    const CheapestRemap method{.bytePrice = double(state.range(1))};
    for (auto _ : state) benchmark::DoNotOptimize(cheapestRemap(frame, palette, method, nearest));
}

void BM_SsimAwareRemap(benchmark::State& state) {
    const Frame& frame = photoLikeFrame();
    const DacPalette& palette = paletteOf(int(state.range(0)));
    const NearestColours nearest = nearestColours(frame, palette);
    const SsimAwareRemap method{.bytePrice = double(state.range(1)), .rounds = 2};
    for (auto _ : state) benchmark::DoNotOptimize(ssimAwareRemap(frame, palette, method, nearest));
}

void BM_MeasureQuality(benchmark::State& state) {
    const Frame& frame = photoLikeFrame();
    const DacPalette& palette = paletteOf(256);
    const Frame shown = shownFrame(palette, nearestColours(frame, palette).index, frame.width, frame.height);
    const QualityReference reference(frame, PictureArea{.width = frame.width, .height = frame.height});
    for (auto _ : state) benchmark::DoNotOptimize(reference.measure(shown));
}

// The visible bands and speckle of one try, against a reference made once (as SSIM's is).
void BM_MeasureArtefacts(benchmark::State& state) {
    const Frame& frame = photoLikeFrame();
    const DacPalette& palette = paletteOf(256);
    const Frame shown = shownFrame(palette, nearestColours(frame, palette).index, frame.width, frame.height);
    const ArtefactReference reference(frame);
    for (auto _ : state) benchmark::DoNotOptimize(reference.measure(shown));
}

BENCHMARK(BM_FrameCopyFloor);
BENCHMARK(BM_ProposePalette)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestColours)->Arg(256);
BENCHMARK(BM_CheapestRemap)->Args({64, 10})->Args({256, 10})->Args({256, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SsimAwareRemap)->Args({256, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureQuality)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureArtefacts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return lumacoil::bench::runWithRatios(argc, argv, "BM_FrameCopyFloor", "a copy of the same 64,000 pixels");
}
