#include "core/run_sequence.hpp"

#include <array>
#include <optional>

#include "codec/census.hpp"
#include "codec/palette_packing.hpp"
#include "core/file_names.hpp"
#include "core/raw_image.hpp"
#include "core/stop_sites.hpp"
#include "core/viewer_executable_file.hpp"

namespace lumacoil {

namespace {

using dos::FileHandle;
using dos::Runtime;

void printBanner(Runtime& run, const ToolProfile& profile) {
    run.writeLine(profile.bannerTitle);
    run.writeLine(kVersionLine);
    run.writeLine(kCreditLine);
    run.writeLine();
}

int printUsage(Runtime& run, const ToolProfile& profile) {
    run.writeLine("Integrate embedded viewer with image.");
    run.writeLine();
    run.writeLine("Usage:  " + std::string(profile.programName) + " <image filename> [/D]");
    run.writeLine("Option: /D  Disable image compression.");
    run.writeLine("            Use this option when there is negative compression.");
    return kExitUsage;
}

// Compression is switched off by exactly "/D" or "/d" as argument 2; anything else is ignored.
bool compressionRequested(const std::string& option) { return option != "/D" && option != "/d"; }

// The messages of a failed conversion. A file that could not be reached and a temporary file
// that could not be written are the same message to the user; the exit code tells them apart.
void printConversionFailure(Runtime& run, ConversionResult result) {
    switch (result) {
        case ConversionResult::UnsupportedFormat:
            run.writeLine("Unsupported format.");
            run.writeLine("The size of BMP must be 320x200 with 256 color depth.");
            break;
        case ConversionResult::InsufficientMemory: run.writeLine("Insufficient memory."); break;
        case ConversionResult::InvalidBmp: run.writeLine("Invalid BMP format."); break;
        case ConversionResult::AccessFailed:
        case ConversionResult::WriteFailed: run.writeLine("Unable to access file."); break;
        case ConversionResult::Converted: break;  // no failure, nothing to say
    }
}

int conversionExitCode(ConversionResult result) {
    return kExitConversionBase + static_cast<int>(result);
}

using dos::Step;

Step checkedLine(Runtime& run, std::string_view text, dos::Location site) {
    run.writeLine(text);
    return run.check(site);
}

Step checkedLine(Runtime& run, std::string_view label, long number, dos::Location site) {
    run.writeLine(label, number);
    return run.check(site);
}

// A checked operation ends the steps' sequence once the run has ended; the exit code is then
// the run's own, which execute() takes in place of what the steps return.
bool goesOn(Step step) { return step == Step::Continue; }

// Creates the output file, refusing a name that leads to the input itself: replacing it
// would destroy the user's picture (an input called SUNSET.COM, or a link to it).
FileHandle createOutput(Runtime& run, const std::string& outputName, const std::string& input) {
    if (run.ended()) return dos::kNoFile;
    if (run.sameFile(outputName, input)) return dos::kNoFile;
    const FileHandle output = run.create(outputName);
    return run.ioResult() == dos::kNoError ? output : dos::kNoFile;
}

// Lines 5 to 9 of the report: the counts and the compression decision already taken.
Step reportCensus(Runtime& run, const ColourCensus& census, bool compressed) {
    if (!goesOn(checkedLine(run, "Number of color(s) used:   ", census.usedCount,
                            sites::kUsedColoursLine)) ||
        !goesOn(checkedLine(run, "Number of color(s) unused: ", census.unusedCount,
                            sites::kUnusedColoursLine)) ||
        !goesOn(checkedLine(run, "", sites::kBlankAfterCounts))) {
        return Step::Ended;
    }
    run.write("Compression: ");
    if (!goesOn(run.check(sites::kCompressionLabel)) ||
        !goesOn(checkedLine(run, compressed ? "Yes" : "No", sites::kCompressionWord))) {
        return Step::Ended;
    }
    return checkedLine(run, "", sites::kBlankAfterCompression);
}

// The three closing lines of a successful conversion.
Step reportSuccess(Runtime& run, const std::string& imageName, const std::string& outputName) {
    if (!goesOn(checkedLine(run, "Embedded viewer has been successfully integrated.",
                            sites::kSuccessLine)) ||
        !goesOn(checkedLine(run, "Image file:      " + imageName, sites::kImageFileLine))) {
        return Step::Ended;
    }
    return checkedLine(run, "Executable file: " + outputName, sites::kExecutableFileLine);
}

// DIBCOM's BMP step, when the profile has one: the raw image's name in `rawName`, or the
// exit code of a failed conversion (the run may also have ended inside it).
std::optional<int> convertToRaw(Runtime& run, const ToolProfile& profile, const std::string& imageName,
                                std::string& rawName) {
    rawName = imageName;
    if (profile.convertToRaw == nullptr) return std::nullopt;
    rawName = deriveFileName(imageName, kTemporaryExtension);
    const std::optional<ConversionResult> result = profile.convertToRaw(run, imageName, rawName);
    if (!result) return run.endCode();
    if (*result == ConversionResult::Converted) return std::nullopt;
    printConversionFailure(run, *result);
    // Only a file this run made is removed; another file of the derived name is the user's
    // and stays as it was.
    if (!rawName.empty()) run.remove(rawName);
    return conversionExitCode(*result);
}

// Loads the raw image; the exit code when that fails or the run ends.
std::optional<int> loadImage(Runtime& run, const std::string& rawName, RawImage& image,
                             FileHandle& input) {
    const LoadOutcome outcome = loadRawImage(run, rawName, image, input);
    if (run.ended()) return run.endCode();
    switch (outcome) {
        case LoadOutcome::OpenFailed:
            static_cast<void>(checkedLine(run, "Unable to open file.", sites::kOpenFailedMessage));
            return kExitOpenFailed;
        case LoadOutcome::SizeInvalid:
            static_cast<void>(checkedLine(run, "Invalid file size.", sites::kSizeInvalidMessage));
            return kExitSizeInvalid;
        case LoadOutcome::Loaded: break;
    }
    return std::nullopt;
}

// DIBCOM's temporary raw image has served once it is loaded: closed and removed.
Step removeTemporary(Runtime& run, const std::string& rawName, FileHandle& input) {
    run.close(input);
    if (!goesOn(run.check(sites::kCloseTemporary))) return Step::Ended;
    input = dos::kNoFile;
    run.remove(rawName);
    return run.check(sites::kRemoveTemporary);
}

// The files still open at the end of a successful run, closed with checks.
Step closeFiles(Runtime& run, FileHandle input, FileHandle output) {
    if (input != dos::kNoFile) {
        run.close(input);
        if (!goesOn(run.check(sites::kCloseInput))) return Step::Ended;
    }
    run.close(output);
    return run.check(sites::kCloseOutput);
}

int runSteps(Runtime& run, const ToolProfile& profile) {
    printBanner(run, profile);
    const std::string imageName = run.argument(1);
    if (imageName.empty()) return printUsage(run, profile);

    std::string rawName;
    if (const std::optional<int> failed = convertToRaw(run, profile, imageName, rawName)) {
        return *failed;
    }

    const bool requested = compressionRequested(run.argument(2));
    if (run.largestFreeBlock() < static_cast<std::int32_t>(kPixelCount)) {
        run.writeLine("Insufficient memory.");
        return kExitInsufficientMemory;
    }

    RawImage image;
    FileHandle input = dos::kNoFile;
    if (const std::optional<int> failed = loadImage(run, rawName, image, input)) return *failed;
    if (profile.convertToRaw != nullptr && !goesOn(removeTemporary(run, rawName, input))) {
        return run.endCode();
    }

    const ColourCensus census = takeColourCensus(image.pixelData());
    // The escape codes are the unused colour indices: with none free, the pixels go as they are.
    const bool compressed = requested && census.unusedCount > 0;

    const std::string outputName = deriveFileName(imageName, kExecutableExtension);
    const FileHandle output = createOutput(run, outputName, imageName);
    if (run.ended()) return run.endCode();
    if (output == dos::kNoFile) {
        static_cast<void>(checkedLine(run, "Unable to create file.", sites::kCreateFailedMessage));
        return kExitCreateFailed;
    }

    const PackedPalette packedPalette = packPalette(image.palette);
    if (!goesOn(reportCensus(run, census, compressed))) return run.endCode();
    const EscapeTable table = compressed ? buildEscapeTable(census) : EscapeTable{};
    if (!goesOn(writeViewerExecutable(run, output, compressed, table, packedPalette,
                                      image.pixelData())) ||
        !goesOn(reportSuccess(run, imageName, outputName)) ||
        !goesOn(closeFiles(run, input, output))) {
        return run.endCode();
    }
    run.release(image.pixels, kPixelCount);
    return kExitSuccess;
}

}  // namespace

int runTool(const ToolProfile& profile, dos::Host& host) {
    Runtime run(host);
    return run.execute([&profile](Runtime& r) { return runSteps(r, profile); });
}

}  // namespace lumacoil
