// imgcom's command line: GNU-style options and the pictures to convert.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "photo/loader/picture_loader.hpp"
#include "photo/search/setting_search.hpp"

namespace lumacoil::imgcom {

// Exit codes.
enum ExitCode : int {
    kExitSuccess = 0,         // every picture converted
    kExitSomeFailed = 1,      // at least one picture could not be converted or written
    kExitUsage = 2,           // the command line is wrong
};

struct Options {
    photo::FrameSettings frame;
    photo::SearchGoal goal{.chooseDither = true};  // --dither makes it the one asked for
    bool explain = false;
    bool force = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool keepName = false;                       // --keep-name: BASE.COM, not its DOS name
    std::optional<std::string> outputDirectory;  // -d
    std::optional<std::string> outputFile;       // -o
    std::optional<std::string> rawFile;          // --raw
    std::optional<std::string> bmpFile;          // --bmp
    std::optional<std::string> previewFile;      // --preview
    std::vector<std::string> pictures;
};

// An output file and the option that named it ("--raw"), or "the program" for the one
// imgcom names itself.
struct NamedOutput {
    const char* option;
    std::string file;
};

// The files named by -o, --raw, --bmp and --preview.
std::vector<NamedOutput> namedOutputs(const Options& options);
// What is wrong when two of the outputs are one file ("-o and --raw name one file: X.COM").
std::optional<std::string> sameNamedOutputs(const std::vector<NamedOutput>& outputs);
// True when both names are one file, however spelled (hostio/same_file.hpp).
bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

// Parses argv; on a mistake returns nullopt with `error` saying what is wrong.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

// "#RRGGBB", "RRGGBB", "R,G,B" (0 to 255 each), "black", "white" or "grey"/"gray".
std::optional<photo::Rgb> parseColour(const std::string& text);

extern const char* const kUsage;
extern const char* const kVersion;

}  // namespace lumacoil::imgcom
