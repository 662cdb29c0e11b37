#include "core/run_sequence.hpp"

#include <array>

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

void checkedLine(Runtime& run, std::string_view text, dos::Location site) {
    run.writeLine(text);
    run.check(site);
}

void checkedLine(Runtime& run, std::string_view label, long number, dos::Location site) {
    run.writeLine(label, number);
    run.check(site);
}

// Creates the output file, refusing a name that leads to the input itself: replacing it
// would destroy the user's picture (an input called SUNSET.COM, or a link to it).
FileHandle createOutput(Runtime& run, const std::string& outputName, const std::string& input) {
    if (run.sameFile(outputName, input)) return dos::kNoFile;
    const FileHandle output = run.create(outputName);
    return run.ioResult() == dos::kNoError ? output : dos::kNoFile;
}

// Lines 5 to 9 of the report: the counts and the compression decision already taken.
void reportCensus(Runtime& run, const ColourCensus& census, bool compressed) {
    checkedLine(run, "Number of color(s) used:   ", census.usedCount, sites::kUsedColoursLine);
    checkedLine(run, "Number of color(s) unused: ", census.unusedCount, sites::kUnusedColoursLine);
    checkedLine(run, "", sites::kBlankAfterCounts);
    run.write("Compression: ");
    run.check(sites::kCompressionLabel);
    checkedLine(run, compressed ? "Yes" : "No", sites::kCompressionWord);
    checkedLine(run, "", sites::kBlankAfterCompression);
}

int runSteps(Runtime& run, const ToolProfile& profile) {
    printBanner(run, profile);
    const std::string imageName = run.argument(1);
    if (imageName.empty()) return printUsage(run, profile);

    std::string rawName = imageName;
    if (profile.convertToRaw != nullptr) {
        rawName = deriveFileName(imageName, kTemporaryExtension);
        const ConversionResult result = profile.convertToRaw(run, imageName, rawName);
        if (result != ConversionResult::Converted) {
            printConversionFailure(run, result);
            // Only a file this run made is removed; another file of the derived name is the
            // user's and stays as it was.
            if (!rawName.empty()) run.remove(rawName);
            return conversionExitCode(result);
        }
    }

    const bool requested = compressionRequested(run.argument(2));
    if (run.largestFreeBlock() < static_cast<std::int32_t>(kPixelCount)) {
        run.writeLine("Insufficient memory.");
        return kExitInsufficientMemory;
    }

    RawImage image;
    FileHandle input = dos::kNoFile;
    switch (loadRawImage(run, rawName, image, input)) {
        case LoadOutcome::OpenFailed:
            checkedLine(run, "Unable to open file.", sites::kOpenFailedMessage);
            return kExitOpenFailed;
        case LoadOutcome::SizeInvalid:
            checkedLine(run, "Invalid file size.", sites::kSizeInvalidMessage);
            return kExitSizeInvalid;
        case LoadOutcome::Loaded: break;
    }
    if (profile.convertToRaw != nullptr) {
        run.close(input);
        run.check(sites::kCloseTemporary);
        input = dos::kNoFile;
        run.remove(rawName);
        run.check(sites::kRemoveTemporary);
    }

    const ColourCensus census = takeColourCensus(image.pixelData());
    // The escape codes are the unused colour indices: with none free, the pixels go as they are.
    const bool compressed = requested && census.unusedCount > 0;

    const std::string outputName = deriveFileName(imageName, kExecutableExtension);
    const FileHandle output = createOutput(run, outputName, imageName);
    if (output == dos::kNoFile) {
        checkedLine(run, "Unable to create file.", sites::kCreateFailedMessage);
        return kExitCreateFailed;
    }

    const PackedPalette packedPalette = packPalette(image.palette);
    reportCensus(run, census, compressed);
    const EscapeTable table = compressed ? buildEscapeTable(census) : EscapeTable{};
    writeViewerExecutable(run, output, compressed, table, packedPalette, image.pixelData());

    checkedLine(run, "Embedded viewer has been successfully integrated.", sites::kSuccessLine);
    checkedLine(run, "Image file:      " + imageName, sites::kImageFileLine);
    checkedLine(run, "Executable file: " + outputName, sites::kExecutableFileLine);

    if (input != dos::kNoFile) {
        run.close(input);
        run.check(sites::kCloseInput);
    }
    run.close(output);
    run.check(sites::kCloseOutput);
    run.release(image.pixels, kPixelCount);
    return kExitSuccess;
}

}  // namespace

int runTool(const ToolProfile& profile, dos::Host& host) {
    Runtime run(host);
    return run.execute([&profile](Runtime& r) { return runSteps(r, profile); });
}

}  // namespace lumacoil
