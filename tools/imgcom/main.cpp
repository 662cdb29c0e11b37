// imgcom: any picture into the smallest good-looking viewer program, in one command.
//
// Each picture goes through photo/'s steps: load and frame, then the search (palette, run-aware
// remap, encoding and scoring for every setting tried), then core's writer; the files are
// written whole or not at all. One failing picture does not stop the others.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <new>
#include <sstream>
#include <string>

#include "hostio/file_kind.hpp"
#include "hostio/pending_output.hpp"
#include "hostio/prepared_name.hpp"
#include "photo/picture_loader.hpp"
#include "photo/picture_quality.hpp"
#include "photo/preview.hpp"
#include "photo/setting_search.hpp"
#include "photo/viewer_program.hpp"
#include "tools/imgcom/options.hpp"

namespace lumacoil::imgcom {

namespace {

namespace fs = std::filesystem;

const char* failureCause(photo::LoadFailure failure) {
    switch (failure) {
        case photo::LoadFailure::CannotOpen: return "cannot open";
        case photo::LoadFailure::NotAPicture: return "not a picture";
        case photo::LoadFailure::TooManyPixels: return "too many pixels";
        case photo::LoadFailure::Damaged: return "truncated or damaged";
        case photo::LoadFailure::None: break;
    }
    return "cannot read";
}

void complain(const std::string& file, const std::string& cause, const std::string& detail = {}) {
    std::cerr << "imgcom: " << file << ": " << cause << (detail.empty() ? "" : ": " + detail) << '\n';
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value;
    return text.str();
}

const char* fitName(photo::Fit fit) {
    return fit == photo::Fit::Contain ? "contain" : fit == photo::Fit::Cover ? "cover" : "stretch";
}

fs::path programPathFor(const std::string& picture, const Options& options) {
    if (options.outputFile) return *options.outputFile;
    const fs::path name = fs::path(picture).stem().string() + ".COM";
    if (options.outputDirectory) return fs::path(*options.outputDirectory) / name;
    return fs::path(picture).parent_path() / name;
}

// The table of tries: without dither each is the cheapest remap at a byte price (the colour
// error a byte is worth), with dither the greedy one at a run tolerance.
void explain(const photo::SearchResult& result, bool dithered) {
    std::printf("  %7s %7s %9s %7s %8s %7s %7s\n", "colours", "palette", dithered ? "tolerance" : "price", "bytes",
                "variant", "SSIM", "PSNR");
    for (std::size_t i = 0; i < result.tried.size(); ++i) {
        const photo::Candidate& c = result.tried[i];
        const double step = photo::settingOf(c.remap);
        std::printf("%s %7d %7zu %9s %7zu %8s %7s %7s\n", result.chosen == i ? "*" : " ", c.colours, c.paletteSize,
                    fixed(step, 1).c_str(), c.bytes, c.compressed ? "compr" : "plain",
                    fixed(c.quality.ssim, 4).c_str(), fixed(c.quality.psnr, 2).c_str());
    }
}

// Why an output could not be written, in imgcom's words.
std::string writeFailure(const hostio::HostError& error) {
    if (error.failure == hostio::Failure::NotARegularFile) return "not a regular file";
    return hostio::reasonOf(error);
}

// Writes one output, whole or not at all; a failure is reported against the file.
bool writeOutput(const fs::path& path, std::span<const std::uint8_t> bytes, const Options& options,
                 const std::string& picture) {
    if (hostio::sameExistingFile(path.string(), picture)) {
        complain(path.string(), "cannot write", "it is the picture itself");
        return false;
    }
    const hostio::HostError error = hostio::writeWholeFile(
        path.string(), bytes, options.force ? hostio::Replacing::RegularFiles : hostio::Replacing::Never);
    if (!error.failed()) return true;
    complain(path.string(), "cannot write", writeFailure(error));
    return false;
}

// Reports each output that exists, so that a picture whose files cannot all be written is
// refused before any of them is (--force aside).
bool anyOutputExists(const fs::path& programPath, const Options& options) {
    bool any = false;
    for (const auto& path : {std::optional<std::string>(programPath.string()), options.rawFile, options.bmpFile,
                             options.previewFile}) {
        std::error_code ignored;
        if (!path || !fs::exists(fs::symlink_status(*path, ignored))) continue;
        complain(*path, "cannot write", "exists (use --force to replace it)");
        any = true;
    }
    return any;
}

// Converts one picture; false when it failed (already reported).
bool convert(const std::string& picture, const Options& options, const std::string& progress) {
    const fs::path programPath = programPathFor(picture, options);
    if (!options.force && anyOutputExists(programPath, options)) return false;
    const photo::LoadedFrame loaded = photo::loadFrame(picture, options.frame);
    if (loaded.failure != photo::LoadFailure::None) {
        complain(picture, failureCause(loaded.failure), loaded.reason);
        return false;
    }
    photo::SearchGoal goal = options.goal;
    goal.hasBars = loaded.placement.hasBars();
    goal.background = options.frame.background;
    photo::SearchResult result = photo::searchSettings(loaded.frame, goal);
    if (options.explain) {
        std::printf("%s%s:\n", progress.c_str(), picture.c_str());
        explain(result, goal.dither > 0);
    }
    if (!result.chosen) {
        std::size_t smallest = photo::kUncompressedViewerSize;
        for (const auto& c : result.tried) smallest = std::min(smallest, c.bytes);
        complain(picture, "cannot fit", "the smallest file tried has " + std::to_string(smallest) + " bytes, more than " +
                                            std::to_string(*goal.maxBytes));
        return false;
    }
    const photo::Candidate& chosen = result.tried[*result.chosen];
    const Palette palette = result.palette.rawPalette();
    const photo::ViewerProgram program = photo::viewerProgramOf(palette, result.indices);

    bool ok = true;
    if (options.rawFile) ok = writeOutput(*options.rawFile, photo::rawImageOf(palette, result.indices), options, picture) && ok;
    if (options.bmpFile) ok = writeOutput(*options.bmpFile, photo::dibcomBmpOf(palette, result.indices), options, picture) && ok;
    if (options.previewFile) {
        std::string reason;
        const auto png = photo::previewPng(photo::shownFrame(result.palette, result.indices), reason);
        if (png.empty()) {
            complain(*options.previewFile, "cannot write", reason);
            ok = false;
        } else {
            ok = writeOutput(*options.previewFile, png, options, picture) && ok;
        }
    }
    if (!writeOutput(programPath, program.bytes, options, picture)) return false;
    if (!options.quiet) {
        const auto& p = loaded.placement;
        std::printf("%s%s -> %s: %dx%d, frame %dx%d (%s), %zu colours, %s, %zu bytes, SSIM %s, PSNR %s dB%s\n",
                    progress.c_str(), picture.c_str(), programPath.string().c_str(), loaded.sourceWidth,
                    loaded.sourceHeight, std::min(p.scaledWidth, 320), std::min(p.scaledHeight, 200),
                    fitName(options.frame.fit), program.usedColours, program.compressed ? "compressed" : "uncompressed",
                    program.bytes.size(), fixed(chosen.quality.ssim, 4).c_str(), fixed(chosen.quality.psnr, 2).c_str(),
                    result.goalMet ? "" : " (SSIM goal not reached)");
    }
    return ok;
}

// As convert, but a picture that the machine cannot afford (no memory, no thread to spare)
// fails alone, reported against it, instead of ending the batch.
bool convertOrComplain(const std::string& picture, const Options& options, const std::string& progress) {
    try {
        return convert(picture, options, progress);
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
        std::cerr << "imgcom: standard output: cannot write: " << std::strerror(failure_ != 0 ? failure_ : EIO) << '\n';
        return false;
    }

private:
    int failure_ = 0;
};

int run(int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "imgcom: " << error << "\nTry 'imgcom --help' for more information.\n";
        return kExitUsage;
    }
    Report report;
    if (options->help || options->version) {
        std::fputs(options->help ? kUsage : kVersion, stdout);
        return report.allWritten() ? kExitSuccess : kExitSomeFailed;
    }
    // Ctrl-C, SIGTERM, SIGHUP or SIGQUIT while a file is written remove its temporary file
    // before they end imgcom. Past a file size limit (ulimit -f) a write fails with EFBIG,
    // reported against its file like a full disk, instead of the signal killing the batch
    // mid-write (or libvips' code generator, whose scratch file meets the limit first).
    hostio::removePreparedNamesOnInterruption();
    std::signal(SIGXFSZ, SIG_IGN);
    if (!photo::startPictureLibrary(argv[0], error)) {
        std::cerr << "imgcom: cannot start libvips: " << error << '\n';
        return kExitLibraryFailed;
    }
    bool allConverted = true;
    const std::size_t total = options->pictures.size();
    for (std::size_t n = 0; n < total; ++n) {
        const std::string progress = total > 1 ? "[" + std::to_string(n + 1) + "/" + std::to_string(total) + "] " : "";
        allConverted = convertOrComplain(options->pictures[n], *options, progress) && allConverted;
        report.flush();
    }
    photo::stopPictureLibrary();
    allConverted = report.allWritten() && allConverted;
    return allConverted ? kExitSuccess : kExitSomeFailed;
}

}  // namespace

}  // namespace lumacoil::imgcom

int main(int argc, char** argv) { return lumacoil::imgcom::run(argc, argv); }
