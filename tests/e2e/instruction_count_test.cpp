// The instruction count comshot prints, counted by block, against the hook on every
// instruction for real viewers: the decoder's table search (two short blocks per entry
// compared), runs written by rep stosb and the uncompressed picture's 32,000 rep movsw
// iterations, each a block of its own. The count by block must be the one taken, and exact.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/e2e/viewer_check.hpp"
#include "tests/support/patient_limits.hpp"

namespace lumacoil::e2e {
namespace {

struct CountedViewer {
    const char* name;
    Tool tool;
    Variant variant;
    std::function<Bytes()> input;  // what the tool converts
};

void PrintTo(const CountedViewer& c, std::ostream* os) { *os << c.name; }

Bytes rawImageOf(const Picture& pixels) {
    return joinRawImage({testing::rampPalette(), pixels});
}

const CountedViewer kViewers[] = {
    // 64,000 literals, each searched through all 128 escape table entries: ~50M instructions.
    {"Literals128Colours", Tool::Pixcom, Variant::Compressed,
     [] { return rawImageOf(testing::colourCyclePicture(128)); }},
    {"OneColourRuns", Tool::Pixcom, Variant::Compressed,
     [] { return rawImageOf(testing::singleColourPicture(7)); }},
    {"PosterRuns", Tool::Pixcom, Variant::Compressed, [] { return sampleFile("poster.raw"); }},
    {"PosterSlashD", Tool::Pixcom, Variant::Uncompressed, [] { return sampleFile("poster.raw"); }},
    {"DitherRuns", Tool::Pixcom, Variant::Compressed, [] { return sampleFile("dither.raw"); }},
    {"DitherDibcom", Tool::Dibcom, Variant::Compressed, [] { return sampleFile("dither.bmp"); }},
};

class CountedViewerRun : public ::testing::TestWithParam<CountedViewer> {};

TEST_P(CountedViewerRun, CountsByBlockAsTheHookOnEveryInstruction) {
    const CountedViewer& c = GetParam();
    const Bytes viewer = makeViewer(c.tool, c.variant, c.input());
    ASSERT_FALSE(viewer.empty());

    // The hook on every instruction makes the 64,000 literals take seconds, more again under
    // the sanitizers on a busy machine; what is compared here is the count, so the time budget
    // must not be what ends either run.
    pc::RunLimits limits = testing::patientLimits();
    limits.countInstructions = true;
    const pc::RunResult byBlock = pc::runViewer(viewer, limits);
    limits.hookEveryInstruction = true;
    const pc::RunResult byHook = pc::runViewer(viewer, limits);

    EXPECT_TRUE(pc::behavedAsViewer(byBlock)) << pc::whyNotViewer(byBlock);
    EXPECT_EQ(byBlock.counting, pc::Counting::ByBlock);
    EXPECT_EQ(byHook.counting, pc::Counting::ByInstructionHook);
    ASSERT_TRUE(byHook.instructionsExecuted.has_value());
    EXPECT_EQ(byBlock.instructionsExecuted, byHook.instructionsExecuted);
    EXPECT_EQ(byBlock.blocksExecuted, byHook.blocksExecuted);
    EXPECT_EQ(byBlock.screen, byHook.screen);
}

std::string viewerName(const ::testing::TestParamInfo<CountedViewer>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Viewers, CountedViewerRun, ::testing::ValuesIn(kViewers), viewerName);

}  // namespace
}  // namespace lumacoil::e2e
