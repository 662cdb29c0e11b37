// The page's entry points into the library, as plain C functions over wasm memory.
//
// The page hands bytes in (allocated with the module's malloc), calls one entry point, and
// reads what it made from the numbered outputs below until the next call. Nothing here
// converts anything itself: PIXCOM's and DIBCOM's runs are core's run sequence on the POSIX
// host (over the module's in-memory file system), the picture path is photo/'s search and
// writer, and a dropped .COM is read by the codec's viewer reader.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/run_sequence.hpp"
#include "codec/viewer_info.hpp"
#include "codec/viewer_reader.hpp"
#include "dos/posix_host.hpp"
#include "photo/framing.hpp"
#include "photo/picture_loader.hpp"
#include "photo/setting_search.hpp"
#include "photo/viewer_program.hpp"
#include "tools/dibcom/dibcom_profile.hpp"
#include "tools/pixcom/pixcom_profile.hpp"

namespace lumacoil::web {

namespace {

// What the last call made, read by the page through lc_output_data and lc_output_size.
enum Output : int {
    kConsole = 0,  // a tool run's console bytes
    kProgram = 1,  // the viewer executable
    kRawImage = 2, // palette and indices (the search's, or the viewer reader's)
    kBmp = 3,      // the BMP dibcom turns into the same program
    kReport = 4,   // a JSON object describing the run, the search or the reading
    kOutputCount
};

std::vector<std::uint8_t> outputs[kOutputCount];

void setOutput(Output slot, std::vector<std::uint8_t> bytes) { outputs[slot] = std::move(bytes); }
void setOutput(Output slot, const std::string& text) { outputs[slot].assign(text.begin(), text.end()); }

// The module's files live in memory: a read or write either moves everything or fails.
std::vector<std::uint8_t> fileContents(const char* path) {
    std::vector<std::uint8_t> bytes;
    const int file = open(path, O_RDONLY);
    if (file < 0) return bytes;
    std::uint8_t block[4096];
    for (ssize_t got; (got = read(file, block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + got);
    close(file);
    return bytes;
}

bool writeFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) return false;
    const bool written = write(file, bytes, size) == static_cast<ssize_t>(size);
    return close(file) == 0 && written;
}

// Each tool run starts in an empty folder of its own, as a fresh directory on a DOS disk.
constexpr const char* kRunFolder = "/run";

void emptyRunFolder() {
    mkdir(kRunFolder, 0700);
    chdir(kRunFolder);
    for (const char* leftover : {"PICTURE.RAW", "PICTURE.BMP", "PICTURE.TMP", "PICTURE.COM", "CONSOLE.TXT"}) {
        unlink(leftover);
    }
}

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string searchReport(const photo::SearchResult& result, const photo::ViewerProgram& program) {
    std::string json = "{\"chosen\":" + (result.chosen ? std::to_string(*result.chosen) : std::string("null")) +
                       ",\"goalMet\":" + (result.goalMet ? "true" : "false") +
                       ",\"usedColours\":" + std::to_string(program.usedColours) +
                       ",\"compressed\":" + (program.compressed ? "true" : "false") + ",\"tried\":[";
    for (std::size_t i = 0; i < result.tried.size(); ++i) {
        const photo::Candidate& c = result.tried[i];
        json += (i > 0 ? "," : "") + std::string("{\"colours\":") + std::to_string(c.colours) +
                ",\"paletteSize\":" + std::to_string(c.paletteSize) + ",\"tolerance\":" + fixed(c.remap.tolerance) +
                ",\"bytePrice\":" + fixed(c.remap.bytePrice) + ",\"bytes\":" + std::to_string(c.bytes) +
                ",\"compressed\":" + (c.compressed ? "true" : "false") + ",\"ssim\":" + fixed(c.quality.ssim) +
                ",\"psnr\":" + fixed(c.quality.psnr) + "}";
    }
    return json + "]}";
}

const char* decodingName(PictureDecoding decoding) {
    switch (decoding) {
        case PictureDecoding::Complete: return "complete";
        case PictureDecoding::TrailingBytes: return "trailing bytes";
        case PictureDecoding::Overrun: return "overrun";
        case PictureDecoding::Truncated: return "truncated";
        case PictureDecoding::NotDecoded: return "not decoded";
    }
    return "not decoded";
}

}  // namespace

}  // namespace lumacoil::web

using namespace lumacoil;
using namespace lumacoil::web;

extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* lc_output_data(int slot) { return outputs[slot].data(); }
EMSCRIPTEN_KEEPALIVE std::size_t lc_output_size(int slot) { return outputs[slot].size(); }

// imgcom's placement of a picture on the screen: four ints (scaled width and height, left, top).
EMSCRIPTEN_KEEPALIVE void lc_place_picture(int width, int height, int fit, int aspect, int* placement) {
    const photo::Placement p = photo::placePicture(width, height, static_cast<photo::Fit>(fit),
                                                   static_cast<photo::Aspect>(aspect));
    placement[0] = p.scaledWidth;
    placement[1] = p.scaledHeight;
    placement[2] = p.left;
    placement[3] = p.top;
}

// imgcom's limits on a picture's size, which the page checks in the header before decoding.
EMSCRIPTEN_KEEPALIVE double lc_pixel_limit() { return static_cast<double>(photo::kDefaultPixelLimit); }
EMSCRIPTEN_KEEPALIVE int lc_longest_side() { return photo::kLongestSide; }

// PIXCOM (tool 0) or DIBCOM (tool 1) on the input, given as PICTURE.RAW or PICTURE.BMP, with /D
// when asked. Returns the exit code; the console text and the program (if any) are outputs.
EMSCRIPTEN_KEEPALIVE int lc_run_tool(int tool, const std::uint8_t* input, std::size_t size, int disableCompression) {
    emptyRunFolder();
    const char* inputName = tool == 0 ? "PICTURE.RAW" : "PICTURE.BMP";
    for (auto& output : outputs) output.clear();
    if (!writeFile(inputName, input, size)) return -1;
    const int console = open("CONSOLE.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int savedConsole = dup(STDOUT_FILENO);
    dup2(console, STDOUT_FILENO);
    close(console);
    std::vector<const char*> argv = {tool == 0 ? "PIXCOM" : "DIBCOM", inputName};
    if (disableCompression != 0) argv.push_back("/D");
    int exitCode = 0;
    {
        dos::PosixHost host(static_cast<int>(argv.size()), argv.data());
        exitCode = runTool(tool == 0 ? kPixcomProfile : kDibcomProfile, host);
    }
    dup2(savedConsole, STDOUT_FILENO);
    close(savedConsole);
    setOutput(kConsole, fileContents("CONSOLE.TXT"));
    setOutput(kProgram, fileContents("PICTURE.COM"));
    emptyRunFolder();
    return exitCode;
}

// photo/'s search on a 320 x 200 frame of RGB bytes. maxBytes 0 and minSsim 0 mean "not
// asked". Returns 1 when a program was made (outputs: program, raw image, BMP, report), 0
// when nothing tried fits maxBytes (the report only).
EMSCRIPTEN_KEEPALIVE int lc_search(const std::uint8_t* rgb, int maxColours, double maxBytes, double minSsim,
                                   double dither, int hasBars, int red, int green, int blue) {
    for (auto& output : outputs) output.clear();
    photo::Frame frame;
    for (std::size_t i = 0; i < kPixelCount; ++i) frame.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    photo::SearchGoal goal;
    goal.maxColours = maxColours;
    if (maxBytes > 0) goal.maxBytes = static_cast<std::size_t>(maxBytes);
    if (minSsim > 0) goal.minSsim = minSsim;
    goal.dither = dither;
    goal.hasBars = hasBars != 0;
    goal.background = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                       static_cast<std::uint8_t>(blue)};
    photo::SearchResult result = photo::searchSettings(frame, goal);
    if (!result.chosen) {
        setOutput(kReport, searchReport(result, {}));
        return 0;
    }
    const Palette palette = result.palette.rawPalette();
    photo::ViewerProgram program = photo::viewerProgramOf(palette, result.indices);
    setOutput(kReport, searchReport(result, program));
    setOutput(kRawImage, photo::rawImageOf(palette, result.indices));
    setOutput(kBmp, photo::dibcomBmpOf(palette, result.indices));
    setOutput(kProgram, std::move(program.bytes));
    return 1;
}

// Reads a file as a viewer executable: the raw image it shows (as far as it decodes), a
// summary of the reading (JSON) and the report comshot --info prints (the console output).
// Returns 1 when it is a viewer as the tools write one.
EMSCRIPTEN_KEEPALIVE int lc_read_viewer(const char* name, const std::uint8_t* file, std::size_t size) {
    for (auto& output : outputs) output.clear();
    const ViewerReading reading = readViewerExecutable(std::span(file, size));
    std::vector<std::uint8_t> raw(reading.palette.begin(), reading.palette.end());
    raw.insert(raw.end(), reading.pixels.begin(), reading.pixels.end());
    setOutput(kRawImage, std::move(raw));
    setOutput(kConsole, describeViewer(name, reading));
    setOutput(kReport, std::string("{\"compressed\":") +
                           (reading.variant == ViewerVariant::Compressed ? "true" : "false") +
                           ",\"decoding\":\"" + decodingName(reading.decoding) +
                           "\",\"pixelsDecoded\":" + std::to_string(reading.pixelsDecoded) +
                           ",\"coloursUsed\":" + std::to_string(reading.coloursUsed) +
                           ",\"differingBytes\":" + std::to_string(reading.differingOffsets.size()) + "}");
    return reading.asWritten() ? 1 : 0;
}

}  // extern "C"
