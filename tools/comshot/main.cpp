// comshot: runs a viewer .COM on the emulated PC and saves what its screen showed when it
// waited for a key. Exit codes are listed in usage() and in man/comshot.1.
#include <csignal>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/viewer_info.hpp"
#include "codec/viewer_reader.hpp"
#include "hostio/cleanup/interruptions.hpp"
#include "hostio/file_kind.hpp"
#include "hostio/input_file.hpp"
#include "hostio/message.hpp"
#include "hostio/pending_output.hpp"
#include "hostio/same_file.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/isolated_run.hpp"
#include "pc/screen_image.hpp"
#include "tools/comshot/terminal_view.hpp"

namespace pc = lumacoil::pc;
namespace comshot = lumacoil::comshot;
namespace hostio = lumacoil::hostio;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitCannotRead = 2;
constexpr int kExitMisbehaved = 3;
constexpr int kExitCannotWrite = 4;
constexpr int kExitOutputExists = 5;

const char* const kUsage =
        "usage: comshot FILE.COM [-o FILE.png] [--scale N] [--aspect] [--raw FILE] [--force]\n"
        "       comshot FILE.COM --show [--aspect] [-o FILE.png] [--raw FILE]\n"
        "       comshot --info FILE.COM\n"
        "       comshot --check FILE.COM\n"
        "Runs a picture viewer .COM on an emulated PC and writes what the screen showed\n"
        "when it waited for a key.\n"
        "  -o FILE.png  the PNG to write (default: FILE.COM.png, the program's name + .png)\n"
        "  --scale N    draw every pixel N x N big, N from 1 to 16 (default 1)\n"
        "  --aspect     draw the 4:3 view of a VGA monitor: every pixel 5N wide, 6N tall\n"
        "  --raw FILE   write the 768 DAC values and 64,000 screen bytes; no PNG unless\n"
        "               -o is given\n"
        "  -f, --force  replace output files that exist already\n"
        "  --show       draw the screen in this terminal; no PNG unless -o is given\n"
        "  --info       read FILE.COM as a viewer executable without running it: is it one\n"
        "               as the tools write one (its credit sentence aside)?\n"
        "  --check      --info's verdict, then a run: does the screen show its picture?\n"
        "  -h, --help   show this help and exit\n"
        "  -V, --version  show the version and exit\n"
        "exit: 0 ok, 1 usage, 2 cannot read FILE.COM, 3 the program did not behave as a\n"
        "viewer or the emulator failed on it (--info: the file is not a viewer as the\n"
        "tools write one; --check: the run and the file disagree), 4 cannot write an\n"
        "output file or the report, 5 an output file exists and --force was not given\n";

void usage(std::FILE* to) { std::fputs(kUsage, to); }

enum class Mode { Run, Info, Check };

struct Options {
    std::string input;
    std::string png;
    std::string raw;
    int scale = 1;
    bool force = false;
    bool aspect = false;
    bool show = false;
    Mode mode = Mode::Run;
};

int usageError(const std::string& message) {
    // The mistake and the usage in one write: a shared log keeps them together.
    hostio::sayOnStandardError("comshot: " + message + "\n" + kUsage);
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
        if (!optionsEnded && (arg == "-V" || arg == "--version")) {
            std::fputs("comshot (Lumacoil) " LUMACOIL_VERSION "\n", stdout);
            return kExitOk;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-o" || arg == "--raw")) {
            const char* path = next();
            if (path == nullptr || *path == '\0')
                return usageError(std::string(arg) + " needs a file name");
            (arg == "-o" ? options.png : options.raw) = path;
        } else if (!optionsEnded && (arg == "-f" || arg == "--force")) {
            options.force = true;
        } else if (!optionsEnded && arg == "--aspect") {
            options.aspect = true;
        } else if (!optionsEnded && arg == "--show") {
            options.show = true;
        } else if (!optionsEnded && (arg == "--info" || arg == "--check")) {
            const Mode mode = arg == "--info" ? Mode::Info : Mode::Check;
            if (options.mode != Mode::Run && options.mode != mode)
                return usageError("--info and --check are one or the other");
            options.mode = mode;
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
    if (options.mode != Mode::Run && (!options.png.empty() || !options.raw.empty() || options.show))
        return usageError("--info and --check write and draw nothing; -o, --raw and --show do "
                          "not go with them");
    // The program's whole name and .png: never the name of the picture the program was made
    // from (HOLIDAY.COM.png, not HOLIDAY.png). Drawn in the terminal or written raw, the
    // screen needs no PNG unless one is asked for.
    if (options.png.empty() && !options.show && options.raw.empty())
        options.png = options.input + ".png";
    for (const std::string* output : {&options.png, &options.raw}) {
        if (!output->empty() &&
            hostio::nameOneFile(*output, options.input))
            return usageError("the output " + *output + " would overwrite the program itself");
    }
    if (!options.png.empty() && !options.raw.empty() && hostio::nameOneFile(options.png, options.raw))
        return usageError("the PNG and the raw file are one file");
    return -1;
}

// Outputs that may not be written: checked before the run, so that a refusal costs nothing.
int refuseOutputs(const Options& options) {
    const bool pngWanted = !options.png.empty();
    for (const std::string* output : {&options.png, &options.raw}) {
        if (output->empty() || (output == &options.png && !pngWanted)) continue;
        // Only a regular file is ever replaced: a link, a directory or a device is refused
        // even with --force.
        const hostio::FileKind kind = hostio::kindOfName(*output);
        if (kind == hostio::FileKind::Missing) continue;
        if (kind != hostio::FileKind::Regular) {
            std::fprintf(stderr, "comshot: cannot write %s: it exists and is not a regular file\n",
                         output->c_str());
            return kExitCannotWrite;
        }
        if (!options.force) {
            std::fprintf(stderr, "comshot: %s exists (use --force to replace it)\n", output->c_str());
            return kExitOutputExists;
        }
    }
    return -1;
}

struct Program {
    std::vector<std::uint8_t> bytes;
    // The size that the file system gave when the file was opened.
    std::uint64_t fileSize = 0;
};

// Reads the whole file, but never more than one byte past what a .COM can hold: that byte is
// enough to know that the file is too large. Anything but a regular file is refused before a
// byte is read, in every mode: a FIFO nobody writes to would keep comshot waiting for ever,
// and a device such as /dev/zero has no end.
bool readProgram(const std::string& path, Program& program) {
    hostio::InputFile file;
    if (const hostio::HostError error = hostio::openInput(path, file); error.failed()) {
        const bool notAFile = error.failure == hostio::Failure::NotARegularFile;
        std::fprintf(stderr, "comshot: cannot %s %s: %s\n", notAFile ? "read" : "open", path.c_str(),
                     hostio::reasonOf(error).c_str());
        return false;
    }
    program.fileSize = file.size();
    program.bytes.resize(pc::kMaxComFileSize + 1);
    std::size_t got = 0;
    if (const hostio::HostError error = file.read(program.bytes, got); error.failed()) {
        std::fprintf(stderr, "comshot: cannot read %s: %s\n", path.c_str(),
                     hostio::reasonOf(error).c_str());
        return false;
    }
    program.bytes.resize(got);
    return true;
}

// A file too large to be a .COM, with its size (or, for a file that grew after it was opened,
// what the read found).
pc::RunResult tooLarge(const Program& program) {
    pc::RunResult result;
    result.ending = pc::Ending::FileTooLarge;
    const std::string size = program.fileSize > pc::kMaxComFileSize
                                 ? lumacoil::groupedNumber(program.fileSize) + " bytes"
                                 : "longer than " + lumacoil::groupedNumber(pc::kMaxComFileSize) +
                                       " bytes";
    result.diagnosis = "the file is " + size + "; a .COM program holds at most " +
                       lumacoil::groupedNumber(pc::kMaxComFileSize);
    return result;
}

std::string summary(const pc::RunResult& result) {
    std::string counted = "instructions not counted";
    if (result.instructionsExecuted) {
        const std::uint64_t instructions = *result.instructionsExecuted;
        counted = std::to_string(instructions) + (instructions == 1 ? " instruction" : " instructions");
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.1f ms", static_cast<double>(result.elapsed.count()) / 1000.0);
    return "video modes " + pc::describeVideoModes(result) + "; " +
           std::to_string(result.coloursLoaded) + " colours loaded; return code " +
           std::to_string(result.returnCode) + "; " + counted + "; " + time;
}

// Text on standard output, checked: a full disk or a closed pipe is a failure to say so.
bool printReport(const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fflush(stdout) == 0;
    if (written) return true;
    std::fprintf(stderr, "comshot: cannot write the report to standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
}

// --info: the file read as a viewer executable, and whether it is one as the tools write it.
int info(const Options& options, const Program& program) {
    if (program.bytes.size() > pc::kMaxComFileSize) {
        std::fprintf(stderr, "comshot: %s: %s\n", options.input.c_str(),
                     tooLarge(program).diagnosis.c_str());
        return kExitMisbehaved;
    }
    const lumacoil::ViewerReading reading = lumacoil::readViewerExecutable(program.bytes);
    if (!printReport(lumacoil::describeViewer(options.input, reading))) return kExitCannotWrite;
    return reading.asWritten() ? kExitOk : kExitMisbehaved;
}

// --check: the picture the file holds against the screen its run shows.
// The program's one run, in a child process, its instructions counted.
pc::RunResult runProgram(const Program& program) {
    pc::RunLimits limits;
    limits.countInstructions = true;
    return program.bytes.size() > pc::kMaxComFileSize ? tooLarge(program)
                                                      : pc::runViewerIsolated(program.bytes, limits);
}

// --check: whether the file is a viewer as the tools write one (as --info says), and then
// whether its run shows the picture it holds. A file that --info fails is failed for that,
// first and without a run: whatever its run would show, it is not such a viewer.
int check(const Options& options, const Program& program) {
    const lumacoil::ViewerReading reading = lumacoil::readViewerExecutable(program.bytes);
    const auto verdict = [&](const std::string& text, const std::string& why) {
        if (!printReport(options.input + ": " + text + " (file: " +
                         lumacoil::describeDecoding(reading) + ")\n"))
            return kExitCannotWrite;
        if (why.empty()) return kExitOk;
        std::fprintf(stderr, "comshot: %s: %s\n", options.input.c_str(), why.c_str());
        return kExitMisbehaved;
    };
    if (!reading.asWritten())
        return verdict("not a viewer executable as the tools write one",
                       "not a viewer executable as the tools write one: " +
                           lumacoil::whyNotAsWritten(reading));
    const pc::RunResult run = runProgram(program);
    std::string why = pc::whyNotViewer(run);
    std::size_t pixelsDiffer = 0;
    std::size_t valuesDiffer = 0;
    for (std::size_t i = 0; i < pc::kScreenBytes; ++i) pixelsDiffer += reading.pixels[i] != run.screen[i];
    for (std::size_t i = 0; i < pc::kDacBytes; ++i) valuesDiffer += reading.palette[i] != run.dac[i];
    if (why.empty() && (pixelsDiffer != 0 || valuesDiffer != 0))
        why = "the screen differs from the picture in the file: " + lumacoil::groupedNumber(pixelsDiffer) +
              " pixels and " + std::to_string(valuesDiffer) + " DAC values";
    return verdict(why.empty() ? "the screen is the picture in the file" : "the screen and the file disagree",
                   why);
}

// The report line on standard output, checked: a full disk or a closed pipe is a failure to
// say so, not a success.
bool printSummary(const Options& options, const pc::RunResult& result) {
    return printReport(options.input + ": " + summary(result) + "\n");
}

// An output that could not be made or put in place, in comshot's words.
bool outputFailed(const hostio::PendingOutput& output, const hostio::HostError& error) {
    const char* path = output.target().c_str();
    if (error.failure == hostio::Failure::Exists)
        std::fprintf(stderr, "comshot: %s exists (use --force to replace it)\n", path);
    else if (error.failure == hostio::Failure::NotARegularFile)
        std::fprintf(stderr, "comshot: cannot write %s: it exists and is not a regular file\n", path);
    else
        std::fprintf(stderr, "comshot: cannot %s %s: %s\n",
                     error.step == hostio::Step::Create ? "create" : "write", path,
                     hostio::reasonOf(error).c_str());
    return false;
}

// Writes the PNG and the raw file under temporary names, then gives them their names; on any
// failure nothing of this run is left.
bool writeOutputs(const Options& options, const pc::RunResult& result) {
    const hostio::Replacing replacing = options.force ? hostio::Replacing::RegularFiles : hostio::Replacing::Never;
    std::vector<std::unique_ptr<hostio::PendingOutput>> outputs;
    std::string error;
    // What fails while the temporary file is written is said of the file the user asked for;
    // the temporary name alone would name no file the user knows.
    auto failWriting = [&](const hostio::PendingOutput& output) {
        std::fprintf(stderr, "comshot: %s: %s\n", output.target().c_str(), error.c_str());
        return false;
    };
    if (!options.png.empty()) {
        outputs.push_back(std::make_unique<hostio::PendingOutput>(options.png, replacing));
        if (const hostio::HostError made = outputs.back()->begin(); made.failed())
            return outputFailed(*outputs.back(), made);
        if (!pc::writePng(outputs.back()->temporaryPath(), result,
                          options.aspect ? pc::monitorPixels(options.scale)
                                         : pc::squarePixels(options.scale),
                          error))
            return failWriting(*outputs.back());
    }
    if (!options.raw.empty()) {
        outputs.push_back(std::make_unique<hostio::PendingOutput>(options.raw, replacing));
        if (const hostio::HostError made = outputs.back()->begin(); made.failed())
            return outputFailed(*outputs.back(), made);
        if (!pc::writeFile(outputs.back()->temporaryPath(), pc::rawImage(result), error))
            return failWriting(*outputs.back());
    }
    for (const auto& output : outputs)
        if (const hostio::HostError moved = output->commit(); moved.failed())
            return outputFailed(*output, moved);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that went away is a report that could not be written: exit 4 with a message,
    // not a death by SIGPIPE that the caller cannot tell from a crash.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file size limit (ulimit -f) is a file that cannot be written: its write fails
    // with EFBIG and comshot says so, rather than dying by SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    Options options;
    if (const int code = parse(argc, argv, options); code >= 0) return code;
    if (options.mode == Mode::Run)
        if (const int code = refuseOutputs(options); code >= 0) return code;

    Program program;
    if (!readProgram(options.input, program)) return kExitCannotRead;
    if (options.mode == Mode::Info) return info(options, program);
    if (options.mode == Mode::Check) return check(options, program);

    const pc::RunResult result = runProgram(program);
    // An interruption while the outputs are written removes their temporary files: taken in
    // one thread of its own, set up once the run's child process is forked (a fork from a
    // process of one thread copies no other thread's locks) and before any other thread
    // starts (the terminal view's).
    hostio::removePreparedNamesOnInterruption();
    if (options.show && result.keyWaits > 0 &&
        !printReport(comshot::drawForTerminal(
            std::span<const std::uint8_t, pc::kScreenBytes>(result.screen.data(), pc::kScreenBytes),
            result.dac, comshot::terminalSize(), options.aspect)))
        return kExitCannotWrite;
    if (!printSummary(options, result)) return kExitCannotWrite;

    const std::string why = pc::whyNotViewer(result);
    if (!why.empty()) std::fprintf(stderr, "comshot: %s: %s\n", options.input.c_str(), why.c_str());

    // A program that did show a screen gets its picture written even when it misbehaved
    // afterwards: that picture is the best clue to what went wrong.
    const bool written = result.keyWaits == 0 || writeOutputs(options, result);
    if (!why.empty()) return kExitMisbehaved;
    return written ? kExitOk : kExitCannotWrite;
}
