// How long comshot's emulated PC takes to run a viewer to its end. The executables are made
// once by PIXCOM on the fake host from the samples (and from the worst case for the decoder:
// 64,000 literals, each searched through all 128 table entries), then run again and again.
//
// A compressed viewer's time goes into the decoder's table search: two short blocks for every
// entry compared, so about 2 x N blocks per literal (16.5 million for the worst case) and few
// for a picture of runs. An uncompressed one is the 32,000 iterations of one rep movsw, each a
// block of its own. With instruction counting on, as comshot runs it, each block adds the
// count it was found to hold the first time it ran; the hook on every instruction, the way the
// count is checked, is there for comparison. Every run also watches the memory past the end of
// the file that nobody wrote, which takes every memory access off Unicorn's fast path.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "codec/viewer_reader.hpp"
#include "core/run_sequence.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/isolated_run.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/pictures.hpp"
#include "profiles/pixcom_profile.hpp"

namespace {

using lumacoil::testing::Bytes;

Bytes rawImage(const std::string& name) {
    if (name == "literals") {
        return lumacoil::testing::rawImageFile(lumacoil::testing::rampPalette(),
                                               lumacoil::testing::colourCyclePicture(128));
    }
    std::ifstream in(std::filesystem::path(LUMACOIL_SOURCE_DIR) / "samples" / (name + ".raw"),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The executable PIXCOM writes for the picture, made on first use.
const Bytes& viewer(const std::string& picture, bool compressed) {
    static std::map<std::string, Bytes> made;
    const std::string key = picture + (compressed ? "" : " /D");
    auto found = made.find(key);
    if (found == made.end()) {
        lumacoil::testing::FakeHost host(compressed ? "P.RAW" : "P.RAW /D");
        host.putFile("P.RAW", rawImage(picture));
        if (lumacoil::runTool(lumacoil::kPixcomProfile, host) != 0 || !host.hasFile("P.COM"))
            return made[key];  // empty: the benchmark reports the error
        found = made.emplace(key, host.file("P.COM")).first;
    }
    return found->second;
}

enum class Count { No, ByBlock, ByHook };

void emulate(benchmark::State& state, const std::string& picture, bool compressed, Count count) {
    const Bytes& program = viewer(picture, compressed);
    if (program.empty()) {
        state.SkipWithError("PIXCOM did not write the executable");
        return;
    }
    lumacoil::pc::RunLimits limits;
    limits.countInstructions = count != Count::No;
    limits.hookEveryInstruction = count == Count::ByHook;
    lumacoil::pc::RunResult result;
    for (auto _ : state) {
        result = lumacoil::pc::runViewer(program, limits);
        benchmark::DoNotOptimize(result.screen.data());
    }
    if (!lumacoil::pc::behavedAsViewer(result)) {
        state.SkipWithError(lumacoil::pc::whyNotViewer(result).c_str());
        return;
    }
    state.counters["blocks"] = static_cast<double>(result.blocksExecuted);
    if (result.instructionsExecuted)
        state.counters["instructions"] = static_cast<double>(*result.instructionsExecuted);
    if (count == Count::ByBlock && result.counting != lumacoil::pc::Counting::ByBlock)
        state.SkipWithError("the count by block could not be kept exact");
    state.counters["file_bytes"] = static_cast<double>(program.size());
}

// As the end-to-end tests run the viewers: no instruction count.
BENCHMARK_CAPTURE(emulate, poster_compressed, "poster", true, Count::No)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, poster_uncompressed, "poster", false, Count::No)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, dither_compressed, "dither", true, Count::No)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, dither_uncompressed, "dither", false, Count::No)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, literals128_compressed, "literals", true, Count::No)
    ->Unit(benchmark::kMillisecond);
// As comshot runs them: every instruction counted for its summary line.
BENCHMARK_CAPTURE(emulate, poster_compressed_counted, "poster", true, Count::ByBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, dither_compressed_counted, "dither", true, Count::ByBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, literals128_compressed_counted, "literals", true, Count::ByBlock)
    ->Unit(benchmark::kMillisecond);
// As comshot runs them, in a child process with its limits: the fork and the result's way
// back through a pipe are what this adds.
void emulateIsolated(benchmark::State& state, const std::string& picture, bool compressed) {
    const Bytes& program = viewer(picture, compressed);
    lumacoil::pc::RunLimits limits;
    limits.countInstructions = true;
    lumacoil::pc::RunResult result;
    for (auto _ : state) {
        result = lumacoil::pc::runViewerIsolated(program, limits);
        benchmark::DoNotOptimize(result.screen.data());
    }
    if (!lumacoil::pc::behavedAsViewer(result))
        state.SkipWithError(lumacoil::pc::whyNotViewer(result).c_str());
}
BENCHMARK_CAPTURE(emulateIsolated, poster_compressed_isolated, "poster", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulateIsolated, literals128_compressed_isolated, "literals", true)
    ->Unit(benchmark::kMillisecond);

// comshot --info: the file read as a viewer executable, the picture decoded, no emulation.
void readViewer(benchmark::State& state, const std::string& picture, bool compressed) {
    const Bytes& program = viewer(picture, compressed);
    for (auto _ : state) {
        const lumacoil::ViewerReading reading = lumacoil::readViewerExecutable(program);
        benchmark::DoNotOptimize(reading.pixels.data());
    }
}
BENCHMARK_CAPTURE(readViewer, poster_compressed_info, "poster", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readViewer, literals128_compressed_info, "literals", true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readViewer, dither_uncompressed_info, "dither", false)
    ->Unit(benchmark::kMicrosecond);

// The same with the hook on every instruction.
BENCHMARK_CAPTURE(emulate, dither_compressed_hooked, "dither", true, Count::ByHook)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(emulate, literals128_compressed_hooked, "literals", true, Count::ByHook)
    ->Unit(benchmark::kMillisecond);

}  // namespace
