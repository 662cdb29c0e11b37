// comshot: runs a viewer .COM on the emulated PC and saves what its screen showed when it
// waited for a key. Exit codes are listed in usage() and in man/comshot.1.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/emulated_pc.hpp"
#include "pc/screen_image.hpp"

namespace pc = lumacoil::pc;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitCannotRead = 2;
constexpr int kExitMisbehaved = 3;
constexpr int kExitCannotWrite = 4;

void usage(std::FILE* to) {
    std::fputs(
        "usage: comshot FILE.COM [-o FILE.png] [--scale N] [--raw FILE]\n"
        "Runs a picture viewer .COM on an emulated PC and writes what the screen showed\n"
        "when it waited for a key.\n"
        "  -o FILE.png  the PNG to write (default: FILE.COM with the extension .png)\n"
        "  --scale N    draw every pixel N x N big, N from 1 to 16 (default 1)\n"
        "  --raw FILE   also write the 768 DAC values and 64,000 screen bytes\n"
        "exit: 0 ok, 1 usage, 2 cannot read FILE.COM, 3 the program did not behave as a\n"
        "viewer, 4 cannot write an output file\n",
        to);
}

struct Options {
    std::string input;
    std::string png;
    std::string raw;
    int scale = 1;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "comshot: %s\n", message.c_str());
    usage(stderr);
    return kExitUsage;
}

// Parses the command line; returns -1 when the run should go on, else the exit code.
int parse(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            usage(stdout);
            return kExitOk;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-o" || arg == "--raw")) {
            const char* path = next();
            if (path == nullptr || *path == '\0')
                return usageError(std::string(arg) + " needs a file name");
            (arg == "-o" ? options.png : options.raw) = path;
        } else if (!optionsEnded && (arg == "--scale" || arg.starts_with("--scale="))) {
            const char* text = arg == "--scale" ? next() : argv[i] + std::strlen("--scale=");
            if (text == nullptr) return usageError("--scale needs a number");
            const std::string_view number = text;
            int scale = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), scale);
            if (error != std::errc{} || end != number.data() + number.size() || scale < 1 ||
                scale > pc::kMaxScale)
                return usageError("--scale takes a whole number from 1 to " +
                                  std::to_string(pc::kMaxScale) + ", not '" + std::string(number) +
                                  "'");
            options.scale = scale;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + std::string(arg));
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            return usageError("only one FILE.COM, not also " + std::string(arg));
        }
    }
    if (options.input.empty()) return usageError("no FILE.COM given");
    if (options.png.empty())
        options.png = std::filesystem::path(options.input).replace_extension(".png").string();
    for (const std::string* output : {&options.png, &options.raw}) {
        std::error_code error;
        if (!output->empty() && (*output == options.input ||
                                 std::filesystem::equivalent(*output, options.input, error)))
            return usageError("the output " + *output + " would overwrite the program itself");
    }
    if (options.png == options.raw) return usageError("the PNG and the raw file are one file");
    return -1;
}

// Reads the whole file, but never more than one byte past what a .COM can hold: that byte is
// enough for the PC to say the file is too large.
bool readProgram(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "comshot: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bytes.resize(pc::kMaxComFileSize + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "comshot: cannot read %s: %s\n", path.c_str(),
                     std::strerror(readErrno));
        return false;
    }
    return true;
}

std::string summary(const pc::RunResult& result) {
    std::string modes;
    for (const std::uint8_t mode : result.videoModes) {
        char text[8];
        std::snprintf(text, sizeof text, "%s%02Xh", modes.empty() ? "" : ",", mode);
        modes += text;
    }
    const std::uint64_t instructions = result.instructionsExecuted.value_or(0);
    char text[256];
    std::snprintf(text, sizeof text,
                  "video modes %s; %u colours loaded; return code %u; %llu instruction%s; %.1f ms",
                  modes.empty() ? "none" : modes.c_str(), result.coloursLoaded,
                  unsigned{result.returnCode}, static_cast<unsigned long long>(instructions),
                  instructions == 1 ? "" : "s",
                  static_cast<double>(result.elapsed.count()) / 1000.0);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = parse(argc, argv, options); code >= 0) return code;

    std::vector<std::uint8_t> program;
    if (!readProgram(options.input, program)) return kExitCannotRead;

    pc::RunLimits limits;
    limits.countInstructions = true;
    const pc::RunResult result = pc::runViewer(program, limits);
    std::printf("%s: %s\n", options.input.c_str(), summary(result).c_str());

    const std::string why = pc::whyNotViewer(result);
    if (!why.empty()) std::fprintf(stderr, "comshot: %s: %s\n", options.input.c_str(), why.c_str());

    // A program that did show a screen gets its picture written even when it misbehaved
    // afterwards: that picture is the best clue to what went wrong.
    bool written = true;
    if (result.keyWaits > 0) {
        std::string error;
        if (!pc::writePng(options.png, result, options.scale, error)) {
            std::fprintf(stderr, "comshot: %s\n", error.c_str());
            written = false;
        }
        if (!options.raw.empty() && !pc::writeFile(options.raw, pc::rawImage(result), error)) {
            std::fprintf(stderr, "comshot: %s\n", error.c_str());
            written = false;
        }
    }
    if (!why.empty()) return kExitMisbehaved;
    return written ? kExitOk : kExitCannotWrite;
}
