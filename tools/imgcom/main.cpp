// imgcom: any picture into the smallest good-looking viewer program, in one command.
//
// Each picture goes through photo/'s steps: load and frame, then the search (palette, run-aware
// remap, encoding and scoring for every setting tried), then core's writer; the files are
// written whole or not at all. One failing picture does not stop the others.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/file_kind.hpp"
#include "hostio/input_file.hpp"
#include "hostio/message.hpp"
#include "hostio/pending_output.hpp"
#include "hostio/cleanup/interruptions.hpp"
#include "photo/names/dos_name.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/loader/preview.hpp"
#include "photo/search/poor_result.hpp"
#include "photo/search/search_report.hpp"
#include "photo/search/setting_search.hpp"
#include "photo/output/viewer_program.hpp"
#include "tools/imgcom/options.hpp"

namespace lumacoil::imgcom {

namespace {

namespace fs = std::filesystem;

void complain(const std::string& file, const std::string& cause, const std::string& detail = {}) {
    hostio::sayOnStandardError("imgcom: " + file + ": " + cause + (detail.empty() ? "" : ": " + detail) + "\n");
}

// What one run remembers from picture to picture: the DOS names it gave, and the files it
// wrote, which no later picture may replace (--force or not).
struct RunState {
    photo::DosNames names;
    std::vector<fs::path> written;

    bool wrote(const fs::path& path) const {
        return std::any_of(written.begin(), written.end(), [&](const fs::path& w) { return sameFile(w, path); });
    }
};

// Where the program goes: -o as given; otherwise beside the picture or in -d, under the
// picture's DOS name (or with --keep-name its own name with .COM).
fs::path programPathFor(const std::string& picture, const Options& options, RunState& run) {
    if (options.outputFile) return *options.outputFile;
    const fs::path folder = options.outputDirectory ? fs::path(*options.outputDirectory) : fs::path(picture).parent_path();
    if (options.keepName) return folder / (fs::path(picture).stem().string() + ".COM");
    return folder / run.names.give(fs::path(picture).filename().string(), folder.lexically_normal().string());
}

// Why an input could not be opened or an output written, in imgcom's words.
std::string hostReason(const hostio::HostError& error) {
    if (error.failure == hostio::Failure::NotARegularFile) return "not a regular file";
    return hostio::reasonOf(error);
}

// Writes one output, whole or not at all; a failure is reported against the file.
bool writeOutput(const fs::path& path, std::span<const std::uint8_t> bytes, const Options& options, RunState& run) {
    const hostio::HostError error = hostio::writeWholeFile(
        path.string(), bytes, options.force ? hostio::Replacing::RegularFiles : hostio::Replacing::Never);
    if (!error.failed()) {
        run.written.push_back(path);
        return true;
    }
    complain(path.string(), "cannot write", hostReason(error));
    return false;
}

// The outputs of one picture: its program, then the files named by options.
std::vector<NamedOutput> outputsOf(const fs::path& programPath, const Options& options) {
    std::vector<NamedOutput> outputs{{"the program", programPath.string()}};
    for (NamedOutput& named : namedOutputs(options)) {
        if (std::string_view(named.option) != "-o") outputs.push_back(std::move(named));
    }
    return outputs;
}

// Refuses, before the picture is read, outputs that could not all be written: the picture
// itself, two of them one file, a file this run wrote, or (without --force) one that exists.
// Each is reported.
bool outputsRefused(const std::string& picture, const std::vector<NamedOutput>& outputs, const Options& options,
                    const RunState& run) {
    if (const auto clash = sameNamedOutputs(outputs)) {
        complain(picture, "cannot write", *clash);
        return true;
    }
    bool refused = false;
    for (const NamedOutput& output : outputs) {
        std::error_code ignored;
        if (sameFile(output.file, picture)) {
            complain(output.file, "cannot write", "it is the picture itself");
        } else if (run.wrote(output.file)) {
            complain(output.file, "cannot write", "written by this run already, for an earlier picture");
        } else if (!options.force && fs::exists(fs::symlink_status(output.file, ignored))) {
            complain(output.file, "cannot write", "exists (use --force to replace it)");
        } else {
            continue;
        }
        refused = true;
    }
    return refused;
}

// Converts one picture; false when it failed (already reported).
bool convert(const std::string& picture, const Options& options, const std::string& progress, RunState& run) {
    const fs::path programPath = programPathFor(picture, options, run);
    if (outputsRefused(picture, outputsOf(programPath, options), options, run)) return false;
    hostio::InputFile input;
    if (const hostio::HostError error = hostio::openInput(picture, input); error.failed()) {
        complain(picture, photo::failureCause(photo::LoadFailure::CannotOpen), hostReason(error));
        return false;
    }
    const photo::LoadedFrame loaded = photo::loadFrame(input.descriptor(), options.frame);
    if (loaded.failure != photo::LoadFailure::None) {
        complain(picture, photo::failureMessage({loaded.failure, loaded.reason}));
        return false;
    }
    photo::SearchGoal goal = options.goal;
    goal.hasBars = loaded.placement.hasBars();
    goal.background = loaded.background;
    goal.area = photo::pictureArea(loaded.placement);
    goal.blocks = photo::wholeBlocksOf(loaded.frame, loaded.placement, loaded.sourceWidth, loaded.sourceHeight);
    photo::SearchResult result = photo::searchSettings(loaded.frame, goal);
    if (options.explain) {
        std::printf("%s%s:\n", progress.c_str(), picture.c_str());
        std::fputs(photo::explainTable(result, goal.dither > 0).c_str(), stdout);
    }
    if (!result.chosen) {
        complain(picture, "cannot fit", photo::cannotFitDetail(result, *goal.maxBytes));
        return false;
    }
    const photo::Candidate& chosen = result.tried[*result.chosen];
    const Palette palette = result.palette.rawPalette();
    const photo::ViewerProgram program = photo::viewerProgramOf(palette, result.indices);

    bool ok = true;
    if (options.rawFile) ok = writeOutput(*options.rawFile, photo::rawImageOf(palette, result.indices), options, run) && ok;
    if (options.bmpFile) ok = writeOutput(*options.bmpFile, photo::dibcomBmpOf(palette, result.indices), options, run) && ok;
    if (options.previewFile) {
        std::string reason;
        const auto png = photo::previewPng(result.palette, result.indices, reason);
        if (png.empty()) {
            complain(*options.previewFile, "cannot write", reason);
            ok = false;
        } else {
            ok = writeOutput(*options.previewFile, png, options, run) && ok;
        }
    }
    if (!writeOutput(programPath, program.bytes, options, run)) return false;
    if (const auto poor = photo::poorResultOf(goal, result)) {
        if (options.explain) std::fputs(photo::explainWarningLine(*poor).c_str(), stdout);
        std::fflush(stdout);
        complain(picture, "warning", poor->warning);
    }
    if (!options.quiet) {
        const auto& p = loaded.placement;
        const photo::ConversionSummary summary{
            .progress = progress, .picture = picture, .program = programPath.string(),
            .sourceWidth = loaded.sourceWidth, .sourceHeight = loaded.sourceHeight,
            .frameWidth = std::min(p.scaledWidth, 320), .frameHeight = std::min(p.scaledHeight, 200),
            .fit = photo::fitName(options.frame.fit), .usedColours = program.usedColours, .compressed = program.compressed,
            .bytes = program.bytes.size(), .quality = chosen.quality, .goalMet = result.goalMet};
        std::fputs(photo::reportLine(summary).c_str(), stdout);
    }
    return ok;
}

// As convert, but a picture that the machine cannot afford (no memory, no thread to spare)
// fails alone, reported against it, instead of ending the batch.
bool convertOrComplain(const std::string& picture, const Options& options, const std::string& progress,
                       RunState& run) {
    try {
        return convert(picture, options, progress, run);
    } catch (const std::bad_alloc&) {
        complain(picture, "cannot convert", "out of memory");
    } catch (const std::exception& error) {
        complain(picture, "cannot convert", error.what());
    }
    return false;
}

// Flushes standard output; false, reported, when what was printed did not all get out (a full
// disk, a closed pipe): the errno of the first failed flush is the cause.
class Report {
public:
    void flush() {
        if (std::fflush(stdout) != 0 && failure_ == 0) failure_ = errno != 0 ? errno : EIO;
    }
    bool allWritten() {
        flush();
        if (failure_ == 0 && std::ferror(stdout) == 0) return true;
        hostio::sayOnStandardError(std::string("imgcom: standard output: cannot write: ") +
                                   std::strerror(failure_ != 0 ? failure_ : EIO) + "\n");
        return false;
    }

private:
    int failure_ = 0;
};

int run(int argc, char** argv) {
    // Ctrl-C, SIGTERM, SIGHUP or SIGQUIT while a file is written remove its temporary file
    // before they end imgcom: taken in one thread of their own, set up before the
    // search starts a thread, so that none of those can take them while a file is made.
    hostio::removePreparedNamesOnInterruption();
    // A reader of standard output that went away is a report that could not be written: the
    // batch goes on converting, and ends with exit 1 and one message (Report), rather than
    // dying by SIGPIPE after its first picture.
    std::signal(SIGPIPE, SIG_IGN);
    // glibc gives each thread that allocates an arena of its own, up to eight per core, and
    // keeps what was freed in each: with the search's threads, a batch's memory
    // grew with every picture. Two arenas keep it at one picture's, and the run is no slower
    // (docs/benchmarks.md).
    ::mallopt(M_ARENA_MAX, 2);
    // The search's remaps each take and give back a few megabytes; glibc would otherwise raise
    // its mmap threshold after the first is freed and keep them in its heaps, doubling the
    // peak (docs/benchmarks.md). A fixed threshold hands them back.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::string error;
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        hostio::sayOnStandardError("imgcom: " + error + "\nTry 'imgcom --help' for more information.\n");
        return kExitUsage;
    }
    Report report;
    if (options->help || options->version) {
        std::fputs(options->help ? kUsage : kVersion, stdout);
        return report.allWritten() ? kExitSuccess : kExitSomeFailed;
    }
    // A folder that cannot take the programs is found before any picture is read.
    if (options->outputDirectory) {
        std::error_code status;
        if (!fs::is_directory(*options->outputDirectory, status)) {
            const bool missing = !fs::exists(fs::symlink_status(*options->outputDirectory, status));
            complain(*options->outputDirectory, "cannot write", missing ? std::strerror(ENOENT) : "not a directory");
            return kExitSomeFailed;
        }
    }
    // Past a file size limit (ulimit -f) a write fails with EFBIG, reported against its file
    // like a full disk, instead of the signal killing the batch mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    RunState state;
    bool allConverted = true;
    const std::size_t total = options->pictures.size();
    for (std::size_t n = 0; n < total; ++n) {
        const std::string progress = total > 1 ? "[" + std::to_string(n + 1) + "/" + std::to_string(total) + "] " : "";
        allConverted = convertOrComplain(options->pictures[n], *options, progress, state) && allConverted;
        report.flush();
    }
    allConverted = report.allWritten() && allConverted;
    return allConverted ? kExitSuccess : kExitSomeFailed;
}

}  // namespace

}  // namespace lumacoil::imgcom

int main(int argc, char** argv) { return lumacoil::imgcom::run(argc, argv); }
