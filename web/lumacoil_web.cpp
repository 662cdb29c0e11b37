// The page's entry points into the library, as plain C functions over wasm memory.
//
// The page hands bytes in (allocated with the module's malloc), calls one entry point, and
// reads what it made from the numbered outputs below until the next call. Each call is listed
// at the end (kCalls): the page's scripts know the calls, the outputs and the records only
// through lc_interface (module_interface.hpp). Nothing here
// converts anything itself: PIXCOM's and DIBCOM's runs are core's run sequence on dos/'s
// in-memory host, the picture path is photo/'s framing, search and writer, and a dropped .COM
// is read by the codec's viewer reader.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "profiles/dibcom_profile.hpp"
#include "codec/viewer_format.hpp"
#include "codec/viewer_info.hpp"
#include "codec/viewer_reader.hpp"
#include "profiles/pixcom_profile.hpp"
#include "core/run_sequence.hpp"
#include "dos/memory_host.hpp"
#include "photo/names/dos_name.hpp"
#include "photo/frame/framing.hpp"
#include "photo/loader/frame_reader.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/frame/scaling.hpp"
#include "photo/search/framing_record.hpp"
#include "photo/search/poor_result.hpp"
#include "photo/search/search_report.hpp"
#include "photo/search/setting_search.hpp"
#include "photo/search/try_records.hpp"
#include "photo/output/viewer_program.hpp"
#include "web/dos_input.hpp"
#include "web/module_interface.hpp"

namespace lumacoil::web {

namespace {

// What the last call made, read by the page through lc_output_data and lc_output_size.
enum Output : int {
    kConsole,   // a tool run's console bytes
    kProgram,   // the viewer executable
    kRawImage,  // palette and indices (the search's, or the viewer reader's)
    kBmp,       // the BMP dibcom turns into the same program
    kTries,     // the search's next round, one TryRecord each
    kTryResult, // a try's result: a ResultRecord, the palette's DAC values, the indices
    kName,      // a program's names (lc_program_names)
    kFrame,     // a 320 x 200 frame of RGB bytes
    kText,      // words: imgcom's for the last search, a tool's run at the prompt, a viewer's verdict
    kFraming,   // a framed picture's photo::FramingRecord
    kScreen,    // a raw image as the screen shows it: 320 x 200 RGBA, the DAC's values widened
    kMade,      // what a try made that the other workers can be given (see lc_run_try)
    kOutputCount
};

// Each slot's name, in the enum's order: the page's scripts know the slots by these names
// alone and read their numbers from the module (lc_interface).
constexpr const char* kOutputNames[] = {"console", "program", "rawImage", "bmp",     "tries",  "tryResult",
                                        "name",    "frame",   "text",     "framing", "screen", "made"};
static_assert(std::size(kOutputNames) == kOutputCount, "every output slot has a name");

std::vector<std::uint8_t> outputs[kOutputCount];

void setOutput(Output slot, std::vector<std::uint8_t> bytes) { outputs[slot] = std::move(bytes); }
void setOutput(Output slot, const std::string& text) { outputs[slot].assign(text.begin(), text.end()); }

// The picture the page's thread framed last, and the search it ran last: what imgcom's report
// line and --explain table say of them.
struct FramedPicture {
    int sourceWidth = 0, sourceHeight = 0;
    photo::Placement placement;
    photo::Fit fit = photo::Fit::Contain;
    std::optional<photo::BlockGrid> blocks;  // when it was enlarged by whole numbers, as imgcom finds them
};
FramedPicture lastFramed;
struct ChosenSearch {
    photo::SearchResult result;
    std::size_t usedColours = 0;
    bool compressed = false;
    std::size_t bytes = 0;
};
std::optional<ChosenSearch> lastSearch;
photo::SearchGoal lastGoal;  // the last search's

// The page thread's search, and a worker's frame and palettes.
std::optional<photo::SearchPlan> plan;
std::vector<photo::TryResult> roundResults;
photo::Frame triesFrame;
std::unique_ptr<photo::PaletteStore> palettes;

// What a worker's try made that the others can be given instead of making it again, as output
// kMade lists it: items one after the other, each a MadeHeader and the record (a PaletteRecord
// or a LeadRecord). The page's pool reads the header alone (its layout, "made"): which colour
// count's tries need the item, and whether only those with rounds (the SSIM-aware ones) do.
enum MadeKind : std::uint32_t { kMadePalette = 1, kMadeLead = 2 };
struct MadeHeader {
    std::uint32_t length = 0;  // the item's, this header's included
    std::int32_t colours = 0;
    std::uint32_t forRounds = 0;
    std::uint32_t kind = 0;
};
inline constexpr photo::RecordField kMadeHeaderFields[] = {
    LUMACOIL_RECORD_FIELD(MadeHeader, length), LUMACOIL_RECORD_FIELD(MadeHeader, colours),
    LUMACOIL_RECORD_FIELD(MadeHeader, forRounds)};
static_assert(photo::layoutFits(kMadeHeaderFields, sizeof(MadeHeader)));

void appendMade(std::vector<std::uint8_t>& items, MadeKind kind, int colours, const std::vector<std::uint8_t>& record) {
    const MadeHeader header{.length = static_cast<std::uint32_t>(sizeof(MadeHeader) + record.size()),
                            .colours = colours, .forRounds = kind == kMadeLead ? 1U : 0U, .kind = kind};
    const auto* start = reinterpret_cast<const std::uint8_t*>(&header);
    items.insert(items.end(), start, start + sizeof header);
    items.insert(items.end(), record.begin(), record.end());
}

// The SSIM-aware leads a try asks its store for: its own method's and the one it makes ahead.
std::vector<photo::SsimAwareRemap> leadsOf(const photo::Try& attempt) {
    std::vector<photo::SsimAwareRemap> leads;
    const auto* aware = std::get_if<photo::SsimAwareRemap>(&attempt.remap);
    if (aware != nullptr && aware->rounds > 0) leads.push_back(*aware);
    if (attempt.prepare && attempt.prepare->rounds > 0) leads.push_back(*attempt.prepare);
    return leads;
}

// `leadsMade`: the methods of the leads the try made, one for each lead.
std::vector<std::uint8_t> madeForOthers(const photo::Try& attempt, bool madePalette,
                                        const std::vector<photo::SsimAwareRemap>& leadsMade) {
    std::vector<std::uint8_t> items;
    if (madePalette) {
        appendMade(items, kMadePalette, attempt.colours, photo::paletteRecordOf(attempt.colours, palettes->forTry(attempt)));
    }
    for (const photo::SsimAwareRemap& method : leadsMade) {
        appendMade(items, kMadeLead, attempt.colours,
                   photo::leadRecordOf(photo::PaletteStore::leadKeyOf(attempt.colours, method),
                                       palettes->ssimAwareLead(attempt, method)));
    }
    return items;
}

// The frame being read, and where its profile and rows are put.
photo::FrameSettings frameSettings;
std::optional<photo::FrameReader> frameReader;
photo::DecodeFailure frameRefusal;
std::vector<std::uint8_t> frameBuffer;

// A frame made (or not) into the outputs, as lc_frame_end describes them.
int framed(const photo::LoadedFrame& loaded) {
    if (loaded.failure != photo::LoadFailure::None) {
        setOutput(kConsole, photo::failureMessage({loaded.failure, loaded.reason}));
        return static_cast<int>(loaded.failure);
    }
    std::vector<std::uint8_t> frame(kPixelCount * 3);
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        frame[3 * i] = loaded.frame.pixels[i].red;
        frame[3 * i + 1] = loaded.frame.pixels[i].green;
        frame[3 * i + 2] = loaded.frame.pixels[i].blue;
    }
    setOutput(kFrame, std::move(frame));
    setOutput(kFraming, photo::framingRecordOf(loaded.placement, loaded.sourceWidth, loaded.sourceHeight,
                                               loaded.background));
    lastFramed = {loaded.sourceWidth, loaded.sourceHeight, loaded.placement, frameSettings.fit,
                  photo::wholeBlocksOf(loaded.frame, loaded.placement, loaded.sourceWidth, loaded.sourceHeight)};
    return 0;
}

// What imgcom's report says of the last search's program, for the picture framed last,
// named `picture` and its program `program`; nothing when the last search made no program.
std::optional<photo::ConversionSummary> lastSummary(const char* picture, const char* program) {
    if (!lastSearch || !lastSearch->result.chosen) return std::nullopt;
    const photo::SearchResult& result = lastSearch->result;
    const photo::Placement& p = lastFramed.placement;
    return photo::ConversionSummary{
        .progress = {}, .picture = picture, .program = program,
        .sourceWidth = lastFramed.sourceWidth, .sourceHeight = lastFramed.sourceHeight,
        .frameWidth = std::min(p.scaledWidth, 320), .frameHeight = std::min(p.scaledHeight, 200),
        .fit = photo::fitName(lastFramed.fit), .usedColours = lastSearch->usedColours,
        .compressed = lastSearch->compressed, .bytes = lastSearch->bytes,
        .quality = result.tried[*result.chosen].quality, .goalMet = result.goalMet};
}

// The picture of a palette and its pixels as the VGA shows it, RGBA for the page's canvas.
std::vector<std::uint8_t> screenOf(std::span<const std::uint8_t> palette, std::span<const std::uint8_t> pixels) {
    std::vector<std::uint8_t> rgba(kPixelCount * 4, 0);  // black where nothing was decoded
    for (std::size_t i = 0; i < kPixelCount; ++i) {
        rgba[4 * i + 3] = 255;
        if (i >= pixels.size()) continue;
        for (std::size_t c = 0; c < 3; ++c) rgba[4 * i + c] = widenDacValue(palette[3 * std::size_t{pixels[i]} + c]);
    }
    return rgba;
}

}  // namespace

}  // namespace lumacoil::web

using namespace lumacoil;
using namespace lumacoil::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* lc_output_data(int slot) { return outputs[slot].data(); }
EMSCRIPTEN_KEEPALIVE std::size_t lc_output_size(int slot) { return outputs[slot].size(); }

// --- A picture into imgcom's frame ------------------------------------------------------------
//
// By imgcom's own loader: its decoders (the same libraries, built for wasm), its EXIF
// orientation and ICC profile, its resampler and its background (with `contrasting`, imgcom's
// `auto`: black or white against a transparent picture's outline). A BMP is decoded here
// (lc_frame_from_bytes); every other format by its decoder's module (picture_decoder_module.cpp),
// whose steps the page's script hands to lc_frame_begin, lc_frame_header, lc_frame_rows,
// lc_frame_row and lc_frame_end. lc_picture_format says which format a file is.
//
// The frame goes to output kFrame, where it lies, its size as stored and the background used
// to kFraming (a photo::FramingRecord). The calls that end a frame return the
// photo::LoadFailure, 0 when the frame was made; otherwise imgcom's message for it ("too many
// pixels: ...") is output kConsole.

// The photo::PictureFormat of a file by its first bytes.
EMSCRIPTEN_KEEPALIVE int lc_picture_format(const std::uint8_t* file, std::size_t size) {
    std::string name;
    return static_cast<int>(photo::pictureFormat(std::span(file, size), name));
}

// Starts a frame: the settings of lc_frame_from_bytes.
EMSCRIPTEN_KEEPALIVE void lc_frame_begin(int fit, int aspect, int filter, int red, int green, int blue,
                                         int contrasting, double pixelLimit) {
    for (auto& output : outputs) output.clear();
    frameSettings = photo::FrameSettings{};
    frameSettings.fit = static_cast<photo::Fit>(fit);
    frameSettings.aspect = static_cast<photo::Aspect>(aspect);
    frameSettings.filter = static_cast<photo::ScaleFilter>(filter);
    frameSettings.background = {std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue)};
    frameSettings.contrastingBackground = contrasting != 0;
    if (pixelLimit >= 1) frameSettings.pixelLimit = static_cast<std::uint64_t>(pixelLimit);
    frameReader.emplace(frameSettings);
    frameRefusal = {};
}

// Where the page's script writes the ICC profile before lc_frame_header, and each row before
// lc_frame_row: the address of `size` bytes in the module's memory.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* lc_frame_buffer(std::size_t size) {
    frameBuffer.resize(std::max<std::size_t>(size, 1));
    return frameBuffer.data();
}

// The decoder's header, its ICC profile (profileSize bytes) in lc_frame_buffer: returns the
// photo::LoadFailure the frame reader refuses it with (its words kept for lc_frame_end), 0 for
// none.
EMSCRIPTEN_KEEPALIVE int lc_frame_header(int width, int height, int hasAlpha, int premultiplied, int layout,
                                         int orientation, std::size_t profileSize) {
    photo::PictureInfo info;
    info.width = width;
    info.height = height;
    info.hasAlpha = hasAlpha != 0;
    info.premultiplied = premultiplied != 0;
    info.layout = static_cast<photo::SampleLayout>(layout);
    info.orientation = orientation;
    const std::size_t profileBytes = std::min(profileSize, frameBuffer.size());
    info.iccProfile.assign(frameBuffer.begin(), frameBuffer.begin() + static_cast<std::ptrdiff_t>(profileBytes));
    frameRefusal = frameReader->header(info);
    return static_cast<int>(frameRefusal.failure);
}

EMSCRIPTEN_KEEPALIVE int lc_frame_shrink() { return frameReader->shrinkWhileDecoding(); }
EMSCRIPTEN_KEEPALIVE void lc_frame_rows(int width, int height) {
    frameBuffer.resize(std::size_t{4} * static_cast<std::size_t>(std::max(width, 1)));
    frameReader->begin(width, height);
}
EMSCRIPTEN_KEEPALIVE void lc_frame_row() { frameReader->row(frameBuffer.data()); }

// The decoder's end: its photo::LoadFailure and words (0 and "" when it gave every row). As
// in imgcom, a refusal of the frame reader's is the failure the decoder returned with.
EMSCRIPTEN_KEEPALIVE int lc_frame_end(int decoderFailure, const char* reason) {
    photo::DecodeFailure failure = frameRefusal.failed()
                                       ? frameRefusal
                                       : photo::DecodeFailure{static_cast<photo::LoadFailure>(decoderFailure), reason};
    const photo::LoadedFrame loaded = failure.failed() ? photo::failedFrame(std::move(failure)) : frameReader->finish();
    frameReader.reset();
    return framed(loaded);
}

// A file whose format needs no module of its own (BMP), and the files imgcom refuses by their
// format, with the settings of lc_frame_begin.
EMSCRIPTEN_KEEPALIVE int lc_frame_from_bytes(const std::uint8_t* file, std::size_t size, int fit, int aspect,
                                             int filter, int red, int green, int blue, int contrasting,
                                             double pixelLimit) {
    lc_frame_begin(fit, aspect, filter, red, green, blue, contrasting, pixelLimit);
    std::string name;
    const photo::Bytes bytes(file, size);
    const photo::PictureFormat format = photo::pictureFormat(bytes, name);
    photo::DecodeFailure failure;
    if (format == photo::PictureFormat::Unknown) failure = {photo::LoadFailure::NotAPicture, "no known format"};
    else if (format == photo::PictureFormat::Other) failure = {photo::LoadFailure::NotSupported, name};
    else if (format != photo::PictureFormat::Bmp) failure = {photo::LoadFailure::NotSupported, "its decoder's module not given"};
    else failure = photo::decodeBmp(bytes, *frameReader);
    const photo::LoadedFrame loaded = failure.failed() ? photo::failedFrame(std::move(failure)) : frameReader->finish();
    frameReader.reset();
    return framed(loaded);
}

// The program's DOS name for a picture's file name, as imgcom gives it, and the names of the
// raw image and the BMP that PIXCOM and DIBCOM make it from (output kName, a JSON object:
// {"base":"BASE","program":"BASE.COM","rawImage":"BASE.RAW","bmp":"BASE.BMP"}; a DOS name
// holds no quote or backslash to escape).
EMSCRIPTEN_KEEPALIVE void lc_program_names(const char* pictureFileName) {
    const photo::ProgramNames names = photo::programNamesFor(pictureFileName);
    setOutput(kName, "{\"base\":\"" + names.base + "\",\"program\":\"" + names.program + "\",\"rawImage\":\"" +
                         names.rawImage + "\",\"bmp\":\"" + names.bmp + "\"}");
}

// Which DOS tool takes the file (web/dos_input.hpp): 0 PIXCOM, 1 DIBCOM, -1 none (imgcom's path).
EMSCRIPTEN_KEEPALIVE int lc_dos_tool_for(const std::uint8_t* file, std::size_t size) {
    return static_cast<int>(web::dosToolFor(std::span(file, size)));
}

// imgcom's default colour count, which the page's form starts at.
EMSCRIPTEN_KEEPALIVE int lc_default_colours() { return photo::kDefaultColours; }

// PIXCOM (tool 0) or DIBCOM (tool 1) on the input, given as PICTURE.RAW or PICTURE.BMP, with /D
// when asked, on the in-memory host. Returns the exit code; the console text and the program
// (if any) are outputs, and kText the run as a DOS prompt shows it: the command typed, the
// console's lines, the exit code.
EMSCRIPTEN_KEEPALIVE int lc_run_tool(int tool, const std::uint8_t* input, std::size_t size, int disableCompression) {
    for (auto& output : outputs) output.clear();
    const char* inputName = tool == 0 ? "PICTURE.RAW" : "PICTURE.BMP";
    std::vector<const char*> argv = {tool == 0 ? "PIXCOM" : "DIBCOM", inputName};
    if (disableCompression != 0) argv.push_back("/D");
    dos::MemoryHost host(static_cast<int>(argv.size()), argv.data());
    host.putFile(inputName, std::vector<std::uint8_t>(input, input + size));
    const int exitCode = runTool(tool == 0 ? kPixcomProfile : kDibcomProfile, host);
    setOutput(kConsole, host.console());
    setOutput(kProgram, host.file("PICTURE.COM"));
    std::string command;
    for (const char* argument : argv) command += (command.empty() ? "" : " ") + std::string(argument);
    std::string transcript = "C:\\>" + command + "\n";
    for (const std::uint8_t byte : outputs[kConsole]) {
        if (byte != '\r') transcript += static_cast<char>(byte);
    }
    setOutput(kText, transcript + "\n(exit code " + std::to_string(exitCode) + ")");
    return exitCode;
}

// --- The search, its tries run by the page's workers -----------------------------------------
//
// The page's thread holds the plan (lc_plan_*): it gives out each round's tries as records, the
// workers run them (lc_tries_begin, lc_run_try), each with a module and palettes of its own, and
// their results come back as records for the plan to take. The choice is the plan's, so it is
// the one imgcom makes however the tries were spread.

// Starts a search for imgcom's goal. maxBytes 0 and minSsim 0 mean "not asked".
// The picture covers `area` (left, top, width, height) of the screen, bars left out: only that
// is scored. qualityLoss 0 means imgcom's default for the relative goal. With ofFramedPicture 1
// the frame is the picture lc_frame_from_bytes framed last, and its whole blocks (when it was
// enlarged by whole numbers) are kept whole, as imgcom keeps them.
EMSCRIPTEN_KEEPALIVE void lc_plan_begin(int maxColours, double maxBytes, double minSsim, double qualityLoss,
                                        double dither, int hasBars, int red, int green, int blue, const int* area,
                                        int ofFramedPicture) {
    for (auto& output : outputs) output.clear();
    photo::SearchGoal goal;
    goal.maxColours = maxColours;
    if (maxBytes > 0) goal.maxBytes = static_cast<std::size_t>(maxBytes);
    if (minSsim > 0) goal.minSsim = minSsim;
    if (qualityLoss > 0) goal.qualityLoss = qualityLoss;
    goal.area = {std::size_t(area[0]), std::size_t(area[1]), std::size_t(area[2]), std::size_t(area[3])};
    goal.dither = dither;
    goal.chooseDither = dither == 0;  // the page's default, as imgcom's without --dither
    goal.hasBars = hasBars != 0;
    if (ofFramedPicture != 0) goal.blocks = lastFramed.blocks;
    goal.background = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                       static_cast<std::uint8_t>(blue)};
    plan.emplace(goal);
    lastSearch.reset();
    lastGoal = goal;
    roundResults.clear();
}

// The next round's tries as records (output kTries); their count, 0 once the search is over.
EMSCRIPTEN_KEEPALIVE int lc_plan_next() {
    std::vector<std::uint8_t> records;
    const std::vector<photo::Try> tries = plan->nextTries();
    for (const photo::Try& attempt : tries) {
        const std::vector<std::uint8_t> record = photo::tryRecordOf(attempt);
        records.insert(records.end(), record.begin(), record.end());
    }
    setOutput(kTries, std::move(records));
    return static_cast<int>(tries.size());
}

// One result of the round, as lc_run_try made it; false when the record is not one.
EMSCRIPTEN_KEEPALIVE int lc_plan_take(const std::uint8_t* record, std::size_t size) {
    std::optional<photo::TryResult> result = photo::resultOfRecord(std::span(record, size));
    if (!result) return 0;
    roundResults.push_back(std::move(*result));
    return 1;
}

// The round's results, all taken: the plan records them.
EMSCRIPTEN_KEEPALIVE void lc_plan_end_round() {
    plan->record(std::move(roundResults));
    roundResults.clear();
}

// The goal's choice. Returns 1 when a program was made (outputs: program, raw image, BMP), 0
// when nothing tried fits maxBytes (lc_cannot_fit says why).
EMSCRIPTEN_KEEPALIVE int lc_plan_choose() {
    for (auto& output : outputs) output.clear();
    photo::SearchResult result = plan->choose();
    plan.reset();
    if (!result.chosen) {
        lastSearch = ChosenSearch{.result = std::move(result)};
        return 0;
    }
    const Palette palette = result.palette.rawPalette();
    photo::ViewerProgram program = photo::viewerProgramOf(palette, result.indices);
    setOutput(kRawImage, photo::rawImageOf(palette, result.indices));
    setOutput(kBmp, photo::dibcomBmpOf(palette, result.indices));
    lastSearch = ChosenSearch{.result = std::move(result), .usedColours = program.usedColours,
                              .compressed = program.compressed, .bytes = program.bytes.size()};
    setOutput(kProgram, std::move(program.bytes));
    return 1;
}

// imgcom's line for the picture framed last (lc_frame_from_bytes) and converted by the last
// search, named `picture` and its program `program` (output kText, without imgcom's newline).
// Returns 0, with no text, when the last search made no program.
EMSCRIPTEN_KEEPALIVE int lc_report_line(const char* picture, const char* program) {
    outputs[kText].clear();
    const std::optional<photo::ConversionSummary> summary = lastSummary(picture, program);
    if (!summary) return 0;
    std::string line = photo::reportLine(*summary);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    setOutput(kText, line);
    return 1;
}

// The same in the page's words, the sentence under the program's name (output kText).
// Returns 0, with no text, when the last search made no program.
EMSCRIPTEN_KEEPALIVE int lc_summary_sentence(const char* program) {
    outputs[kText].clear();
    const std::optional<photo::ConversionSummary> summary = lastSummary("", program);
    if (!summary) return 0;
    setOutput(kText, photo::summarySentence(*summary));
    return 1;
}

// imgcom --explain's table for the last search (output kText), as it prints it under the
// picture's name, with the poor result's warning line under it when there is one. Returns 0,
// with no text, before any search.
EMSCRIPTEN_KEEPALIVE int lc_explain_table() {
    outputs[kText].clear();
    if (!lastSearch) return 0;
    std::string text = photo::explainTable(lastSearch->result, lastGoal.dither > 0);
    if (const auto poor = photo::poorResultOf(lastGoal, lastSearch->result)) text += photo::explainWarningLine(*poor);
    setOutput(kText, text);
    return 1;
}

// imgcom's warning for the last search's program when it keeps little of its picture ("one
// colour only, SSIM 1.0000", output kText), as imgcom gives it after "warning: ". Returns 0,
// with no text, when there is none.
EMSCRIPTEN_KEEPALIVE int lc_poor_result() {
    outputs[kText].clear();
    if (!lastSearch) return 0;
    const auto poor = photo::poorResultOf(lastGoal, lastSearch->result);
    if (!poor) return 0;
    setOutput(kText, poor->warning);
    return 1;
}

// Why the last search made no program under its maxBytes, in imgcom's words after
// "cannot fit: " (output kText). Returns 0, with no text, when it made one.
EMSCRIPTEN_KEEPALIVE int lc_cannot_fit() {
    outputs[kText].clear();
    if (!lastSearch || lastSearch->result.chosen) return 0;
    setOutput(kText, photo::cannotFitDetail(lastSearch->result, lastGoal.maxBytes.value_or(0)));
    return 1;
}

// A worker's frame for the tries to come: 320 x 200 RGB bytes. False when it is not one.
EMSCRIPTEN_KEEPALIVE int lc_tries_begin(const std::uint8_t* rgb, std::size_t size) {
    if (size != kPixelCount * 3) return 0;
    triesFrame = photo::Frame{};
    for (std::size_t i = 0; i < kPixelCount; ++i) triesFrame.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    palettes = std::make_unique<photo::PaletteStore>(triesFrame);
    return 1;
}

// Runs one try given as its record; the result goes to output kTryResult, and what the try
// made that the worker's store did not hold to output kMade, for the other workers (see
// madeForOthers). False when the record is not one.
EMSCRIPTEN_KEEPALIVE int lc_run_try(const std::uint8_t* record, std::size_t size) {
    const std::optional<photo::Try> attempt = photo::tryOfRecord(std::span(record, size));
    if (!attempt || !palettes) return 0;
    const bool makesPalette = !palettes->holds(attempt->colours);  // if it uses the store's
    std::vector<photo::SsimAwareRemap> leadsMade;
    for (const photo::SsimAwareRemap& method : leadsOf(*attempt)) {
        const auto key = photo::PaletteStore::leadKeyOf(attempt->colours, method);
        const bool listed = std::any_of(leadsMade.begin(), leadsMade.end(), [&](const photo::SsimAwareRemap& made) {
            return photo::PaletteStore::leadKeyOf(attempt->colours, made) == key;
        });
        if (!listed && !palettes->holdsLead(key)) leadsMade.push_back(method);
    }
    setOutput(kTryResult, photo::resultRecordOf(photo::runTry(triesFrame, *attempt, *palettes)));
    // A try that brings its own palette (the quantizer's) makes none of the store's.
    setOutput(kMade, madeForOthers(*attempt, makesPalette && palettes->holds(attempt->colours), leadsMade));
    return 1;
}

// What another worker made for this frame's search (an item of its lc_run_try's output kMade,
// header and record), taken instead of being made again. False when the item is not one.
EMSCRIPTEN_KEEPALIVE int lc_tries_give(const std::uint8_t* item, std::size_t size) {
    MadeHeader header;
    if (!palettes || size < sizeof header) return 0;
    std::memcpy(&header, item, sizeof header);
    if (header.length != size) return 0;
    const std::span record(item + sizeof header, size - sizeof header);
    if (header.kind == kMadePalette) {
        std::optional<photo::MadePalette> made = photo::paletteOfRecord(record);
        if (!made) return 0;
        palettes->give(made->colours, std::move(made->entry));
        return 1;
    }
    if (header.kind == kMadeLead) {
        std::optional<photo::MadeLead> made = photo::leadOfRecord(record);
        if (!made) return 0;
        palettes->giveLead(made->key, std::move(made->lead));
        return 1;
    }
    return 0;
}

// Reads a file as a viewer executable: the raw image it shows (as far as it decodes) and the
// same as the screen shows it (kScreen), the report comshot --info prints (the console
// output), and the page's verdict in a line (kText): "NAME: a viewer, compressed, 192 colours,
// 33698 bytes", or "NAME: not a viewer as Lumacoil writes one: " and comshot's why.
// Returns 1 when it is a viewer as the tools write one.
EMSCRIPTEN_KEEPALIVE int lc_read_viewer(const char* name, const std::uint8_t* file, std::size_t size) {
    for (auto& output : outputs) output.clear();
    const ViewerReading reading = readViewerExecutable(std::span(file, size));
    std::vector<std::uint8_t> raw(reading.palette.begin(), reading.palette.end());
    raw.insert(raw.end(), reading.pixels.begin(), reading.pixels.end());
    setOutput(kRawImage, std::move(raw));
    setOutput(kScreen, screenOf(reading.palette, reading.pixels));
    setOutput(kConsole, describeViewer(name, reading));
    const std::string verdict =
        reading.asWritten()
            ? std::string(name) + ": a viewer, " +
                  (reading.variant == ViewerVariant::Compressed ? "compressed" : "uncompressed") + ", " +
                  std::to_string(reading.coloursUsed) + " colours, " + std::to_string(size) + " bytes"
            : std::string(name) + ": not a viewer as Lumacoil writes one: " + whyNotAsWritten(reading);
    setOutput(kText, verdict);
    return reading.asWritten() ? 1 : 0;
}

}  // extern "C"

namespace {

// Every call the page's scripts make, as they know it: its name, and from its type its
// arguments and result.
const lumacoil::web::CallDeclaration kCalls[] = {
    LUMACOIL_CALL(lc_output_data),    LUMACOIL_CALL(lc_output_size),     LUMACOIL_CALL(lc_frame_from_bytes),
    LUMACOIL_CALL(lc_program_names),       LUMACOIL_CALL(lc_default_colours), LUMACOIL_CALL(lc_run_tool),
    LUMACOIL_CALL(lc_plan_begin),     LUMACOIL_CALL(lc_plan_next),       LUMACOIL_CALL(lc_plan_take),
    LUMACOIL_CALL(lc_plan_end_round), LUMACOIL_CALL(lc_plan_choose),     LUMACOIL_CALL(lc_report_line),
    LUMACOIL_CALL(lc_explain_table),  LUMACOIL_CALL(lc_cannot_fit),      LUMACOIL_CALL(lc_poor_result),
    LUMACOIL_CALL(lc_tries_begin),    LUMACOIL_CALL(lc_run_try),         LUMACOIL_CALL(lc_tries_give),         LUMACOIL_CALL(lc_read_viewer),
    LUMACOIL_CALL(lc_summary_sentence), LUMACOIL_CALL(lc_dos_tool_for),  LUMACOIL_CALL(lc_picture_format),
    LUMACOIL_CALL(lc_frame_begin),    LUMACOIL_CALL(lc_frame_buffer),    LUMACOIL_CALL(lc_frame_header),
    LUMACOIL_CALL(lc_frame_shrink),   LUMACOIL_CALL(lc_frame_rows),      LUMACOIL_CALL(lc_frame_row),
    LUMACOIL_CALL(lc_frame_end),
};

// The records the scripts read.
constexpr photo::RecordLayout kRecords[] = {photo::kFramingRecordLayout, photo::kTryRecordLayout,
                                            {"made", sizeof(MadeHeader), kMadeHeaderFields}};

}  // namespace

// The module's interface (module_interface.hpp), as a NUL-terminated JSON text: the only call
// the scripts know by its C name.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lc_interface() {
    static const std::string json = web::interfaceJson(kCalls, kOutputNames, kRecords);
    return json.c_str();
}
