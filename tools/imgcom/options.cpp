/*
 * Turns an imgcom command line into an Options value, or into one sentence saying what is wrong
 * with it. parseOptions runs getopt_long over argv and offers each code to applyFileOrSwitch
 * first, then turns rejected words into a message with refusal, and leaves the rest to
 * applyOption, which fills the frame settings or the search goal. Checks that involve several
 * options wait until the loop has ended, because options may come in any order. The first error
 * ends the parse, so a half-filled Options never reaches the caller. getopt_long keeps its place
 * in global variables, so two parses must not run at once.
 */
#include "tools/imgcom/options.hpp"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "hostio/same_file.hpp"

namespace lumacoil::imgcom {

const char* const kVersion = "imgcom (Lumacoil) 1.0\n";

// The words, ranges and option names here are repeated by hand from the table and the parsers
// below, so a change there, such as to the 2 to 256 colours, has to be made here as well.
const char* const kUsage =
    "Usage: imgcom [OPTION]... PICTURE...\n"
    "Turn each PICTURE (PNG, JPEG, GIF, WebP, TIFF or BMP) into a self-displaying MS-DOS\n"
    "viewer program beside it: the smallest file that looks good, made for the run-length\n"
    "format the viewer decodes. The program gets a name DOS runs, made from the picture's:\n"
    "upper case, at most 8 letters, digits or DOS punctuation (accents taken off, other\n"
    "characters left out), never a device's name, PICTURE when nothing is left, and a digit\n"
    "in its last place when an earlier picture of the run got that name (My Holiday.png\n"
    "gives MYHOLIDA.COM, then MYHOLID1.COM).\n"
    "\n"
    "Picture:\n"
    "      --fit MODE          contain (default: all of it, with bars), cover (fill the\n"
    "                          screen, cut the edges) or stretch (fill, ignore the shape)\n"
    "      --aspect MODE       vga (default: pixels 1.2 times taller, as a 4:3 display shows\n"
    "                          mode 13h) or square\n"
    "      --scale-filter F    auto (default: pixel art, at most 256 colours, enlarged at\n"
    "                          least twice becomes whole blocks of pixels, 6 across for 5\n"
    "                          down with vga, square with square; other pictures Lanczos\n"
    "                          3), nearest (repeated pixels always) or lanczos\n"
    "      --background COLOUR bars and transparency: auto (default: black, or white for a\n"
    "                          transparent picture whose outline is dark), #RRGGBB, R,G,B,\n"
    "                          black, white or grey\n"
    "      --colours N, --colors N\n"
    "                          at most N colours, 2 to 256 (default 256)\n"
    "      --dither D          error diffusion strength 0 to 1 (default: chosen, below)\n"
    "Choice:\n"
    "      (default: the smallest file that looks as good as this picture's best in the\n"
    "      format, the best being 256 colours without runs: SSIM at most 0.005 below the\n"
    "      best's, and no visible banding (an index of 2.5) where the best shows none;\n"
    "      SSIM and banding are scored on the picture, not on the bars; where that file\n"
    "      shows bands or cells, the same with dither 0.25, then 0.5, the first that looks\n"
    "      smooth and keeps SSIM within 0.025 of the best)\n"
    "      --quality-loss D    SSIM at most D (0 to 1) below the best's instead of 0.005\n"
    "      --min-ssim Q        the smallest file whose SSIM reaches Q (0 to 1)\n"
    "      --max-bytes N       the sharpest picture (SSIM) whose file has at most N bytes\n"
    "      --explain           print every setting tried: bytes, SSIM, PSNR, banding, the\n"
    "                          best and the choice; the price is the colour error (squared,\n"
    "                          in 8-bit levels) that one byte of the file is worth, the\n"
    "                          tolerance (with --dither) how much worse than its nearest\n"
    "                          colour a pixel may be to continue a run\n"
    "Output:\n"
    "  -d, --directory DIR     write the program into DIR (checked before any picture)\n"
    "  -o, --output FILE       write the program to FILE (one PICTURE only)\n"
    "      --raw FILE          also write the picture as a raw image for pixcom\n"
    "      --bmp FILE          also write it as a BMP that dibcom accepts\n"
    "      --preview FILE.png  also write what the screen shows, in 4:3: each pixel a block\n"
    "                          of 5 x 6, 1600 x 1200 in all (as comshot --aspect draws it)\n"
    "                          (--raw, --bmp and --preview: one PICTURE only)\n"
    "      --keep-name         name the program BASE.COM, the picture's whole name, which\n"
    "                          DOS may not run (names given to -o, --raw, --bmp and\n"
    "                          --preview are always used as given)\n"
    "  -f, --force             replace files that exist (never one this run wrote)\n"
    "  -q, --quiet             no report line\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "Exit status: 0 all converted, 1 some picture failed, 2 wrong command line,\n"
    "3 the picture library could not start.\n";

namespace {

// Codes for long options that have no short letter. They start at 1000 to stay clear of the
// character codes that getopt_long also returns: the short letters, ':' and '?'.
enum LongOnly : int {
    kBackground = 1000,
    kAspect,
    kFit,
    kColours,
    kDither,
    kMaxBytes,
    kMinSsim,
    kQualityLoss,
    kExplain,
    kRaw,
    kBmp,
    kPreview,
    kKeepName,
    kScaleFilter,
};

// With a null flag pointer getopt_long returns the last column, so a long option that shares a
// letter with a short one ("--force" and 'f') needs only one case, and both spellings of colours
// end in kColours. The row of nulls ends the table for getopt_long and for the loop in
// switchGivenAValue.
const option kLongOptions[] = {
    {"background", required_argument, nullptr, kBackground},
    {"aspect", required_argument, nullptr, kAspect},
    {"fit", required_argument, nullptr, kFit},
    {"scale-filter", required_argument, nullptr, kScaleFilter},
    {"colours", required_argument, nullptr, kColours},
    {"colors", required_argument, nullptr, kColours},
    {"dither", required_argument, nullptr, kDither},
    {"max-bytes", required_argument, nullptr, kMaxBytes},
    {"min-ssim", required_argument, nullptr, kMinSsim},
    {"quality-loss", required_argument, nullptr, kQualityLoss},
    {"explain", no_argument, nullptr, kExplain},
    {"directory", required_argument, nullptr, 'd'},
    {"output", required_argument, nullptr, 'o'},
    {"raw", required_argument, nullptr, kRaw},
    {"bmp", required_argument, nullptr, kBmp},
    {"preview", required_argument, nullptr, kPreview},
    {"keep-name", no_argument, nullptr, kKeepName},
    {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Accepts a text only when from_chars uses all of it: "12x" stops at the x and is refused, and so
// are a leading space, a '+' and a number too large for the type. A minus sign is read only for
// signed types, so callers using int must check the range themselves.
template <typename Number>
std::optional<Number> wholeNumber(const std::string& text) {
    Number value{};
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> fraction(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Comparing `end` with the end of the text refuses trailing characters, as in "0.5x". The
    // range test is written as a negation because strtod also reads "nan", for which both
    // comparisons are false; testing for below 0 or above 1 would let it through.
    if (end != text.c_str() + text.size() || !(value >= 0 && value <= 1)) return std::nullopt;
    return value;
}

}  // namespace

// The order of this table is the order in which sameNamedOutputs names the options in its message.
std::vector<NamedOutput> namedOutputs(const Options& options) {
    std::vector<NamedOutput> outputs;
    const std::pair<const char*, const std::optional<std::string>*> named[] = {
        {"-o", &options.outputFile}, {"--raw", &options.rawFile}, {"--bmp", &options.bmpFile},
        {"--preview", &options.previewFile}};
    for (const auto& [option, file] : named) {
        // `*file` is the optional itself and `**file` its text, so an option given with an empty
        // value still counts as given.
        if (*file) outputs.push_back({option, **file});
    }
    return outputs;
}

// Compares each pair once and reports the first match, spelling the file as the later of the two
// options did.
std::optional<std::string> sameNamedOutputs(const std::vector<NamedOutput>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (!sameFile(outputs[i].file, outputs[j].file)) continue;
            return std::string(outputs[i].option) + " and " + outputs[j].option + " name one file: " + outputs[j].file;
        }
    }
    return std::nullopt;
}

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second) {
    return hostio::nameOneFile(first.string(), second.string());
}

// Tries the words, then six hex digits, then three decimal numbers. The forms cannot be confused:
// "10,2,3" also has six characters, but its commas fail the hex digit test and it goes on to the
// decimal form. The words are matched in lower case only.
std::optional<photo::Rgb> parseColour(const std::string& text) {
    if (text == "black") return photo::Rgb{0, 0, 0};
    if (text == "white") return photo::Rgb{255, 255, 255};
    if (text == "grey" || text == "gray") return photo::Rgb{128, 128, 128};
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        // Six checked hex digits always convert and fit, so strtoul needs no error check.
        // "#FF8000" gives 0xFF8000: shifted by 16 it leaves 255 for red, shifted by 8 and masked
        // 128 for green, and the lowest byte is 0 for blue.
        const unsigned long value = std::strtoul(hex.c_str(), nullptr, 16);
        return photo::Rgb{static_cast<std::uint8_t>(value >> 16 & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF),
                          static_cast<std::uint8_t>(value & 0xFF)};
    }
    const auto first = text.find(',');
    // Without a first comma this is npos too, so the one test below covers both missing commas.
    const auto second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const auto red = wholeNumber<unsigned>(text.substr(0, first));
    const auto green = wholeNumber<unsigned>(text.substr(first + 1, second - first - 1));
    // Takes everything after the second comma, so "1,2,3,4" leaves "3,4" here, which wholeNumber
    // refuses at its comma.
    const auto blue = wholeNumber<unsigned>(text.substr(second + 1));
    // The limit is checked on the wide type, before the casts: 256 cast to eight bits would
    // silently become 0.
    if (!red || !green || !blue || *red > 255 || *green > 255 || *blue > 255) return std::nullopt;
    return photo::Rgb{static_cast<std::uint8_t>(*red), static_cast<std::uint8_t>(*green), static_cast<std::uint8_t>(*blue)};
}

namespace {

// What went wrong with one option, or nothing.
using OptionError = std::optional<std::string>;

OptionError invalid(const std::string& what, const std::string& value) {
    return "invalid " + what + " '" + value + "'";
}

// --fit, --aspect and --scale-filter: one of their words.
OptionError applyFrameWord(int code, const std::string& value, photo::FrameSettings& frame) {
    switch (code) {
        case kAspect:
            if (value == "vga") frame.aspect = photo::Aspect::Vga;
            else if (value == "square") frame.aspect = photo::Aspect::Square;
            else return invalid("aspect (vga or square)", value);
            return std::nullopt;
        case kFit:
            if (value == "contain") frame.fit = photo::Fit::Contain;
            else if (value == "cover") frame.fit = photo::Fit::Cover;
            else if (value == "stretch") frame.fit = photo::Fit::Stretch;
            else return invalid("fit (contain, cover or stretch)", value);
            return std::nullopt;
        // This branch stands for kScaleFilter, the only other code applyOption sends here. A new
        // frame option needs a case of its own, or its value would be read as a scale filter.
        default:
            if (value == "auto") frame.filter = photo::ScaleFilter::Auto;
            else if (value == "nearest") frame.filter = photo::ScaleFilter::Nearest;
            else if (value == "lanczos") frame.filter = photo::ScaleFilter::Lanczos;
            else return invalid("scale filter (auto, nearest or lanczos)", value);
            return std::nullopt;
    }
}

OptionError applyBackground(const std::string& value, photo::FrameSettings& frame) {
    // Assigned for each value, not only for "auto", so that with a repeated --background the last
    // one wins: a colour after "auto" switches the automatic choice off again.
    frame.contrastingBackground = value == "auto";
    if (frame.contrastingBackground) return std::nullopt;
    const auto colour = parseColour(value);
    if (!colour) return invalid("colour", value);
    frame.background = *colour;
    return std::nullopt;
}

// --colours, --dither, --max-bytes, --min-ssim and --quality-loss: the goal's numbers.
OptionError applyGoalNumber(int code, const std::string& value, photo::SearchGoal& goal) {
    // The two whole-number options return from inside the switch; the three that take a fraction
    // leave it and share the parse below.
    switch (code) {
        case kColours: {
            const auto colours = wholeNumber<int>(value);
            if (!colours || *colours < 2 || *colours > 256) return invalid("colour count (2 to 256)", value);
            goal.maxColours = *colours;
            return std::nullopt;
        }
        case kMaxBytes: {
            const auto bytes = wholeNumber<std::size_t>(value);
            // Zero is refused here; a negative count already fails in wholeNumber, because
            // std::size_t is unsigned.
            if (!bytes || *bytes == 0) return invalid("byte count", value);
            goal.maxBytes = *bytes;
            return std::nullopt;
        }
        default: break;
    }
    const auto number = fraction(value);
    if (code == kDither) {
        if (!number) return invalid("dither strength (0 to 1)", value);
        goal.dither = *number;
        // chooseDither starts out true in Options. Any strength given turns the choice off,
        // including 0, which asks for no dithering and is not the same as leaving the option out.
        goal.chooseDither = false;
    } else if (code == kMinSsim) {
        if (!number) return invalid("SSIM (0 to 1)", value);
        goal.minSsim = *number;
    } else {
        // Only kQualityLoss is left at this point.
        if (!number) return invalid("SSIM loss (0 to 1)", value);
        goal.qualityLoss = *number;
    }
    return std::nullopt;
}

// The options that name files and the switches; false for a code that is neither.
bool applyFileOrSwitch(int code, const std::string& value, Options& options) {
    // For the switches the value is empty and ignored. ':' and '?' reach the default too, which
    // lets parseOptions go on to its error branch. A file option given twice keeps the last name.
    switch (code) {
        case 'd': options.outputDirectory = value; return true;
        case 'o': options.outputFile = value; return true;
        case kRaw: options.rawFile = value; return true;
        case kBmp: options.bmpFile = value; return true;
        case kPreview: options.previewFile = value; return true;
        case kExplain: options.explain = true; return true;
        case kKeepName: options.keepName = true; return true;
        case 'f': options.force = true; return true;
        case 'q': options.quiet = true; return true;
        case 'h': options.help = true; return true;
        case 'V': options.version = true; return true;
        default: return false;
    }
}

// The long option, without a value, that `word` ("--force=yes") gives a value to, if any.
const option* switchGivenAValue(std::string_view word, int code) {
    // Only a long option written with '=' can carry a value it does not take; other words are left
    // to the message for unknown options.
    if (!word.starts_with("--") || word.find('=') == std::string_view::npos) return nullptr;
    for (const option* known = kLongOptions; known->name != nullptr; ++known) {
        // Matched by code, not by spelling, because getopt_long accepts shortened names:
        // "--forc=yes" leaves 'f' in optopt, and the message can then show the full name "force".
        if (known->has_arg == no_argument && known->val == code) return known;
    }
    return nullptr;
}

// What getopt_long did not accept in `word`, the word it stopped on.
std::string refusal(int code, const std::string& word) {
    if (code == ':') return "option '" + word + "' needs a value";
    if (const option* known = switchGivenAValue(word, optopt))
        return "option '--" + std::string(known->name) + "' takes no value";
    // A short option unknown inside a word ("-x.png") leaves optind on that word until its
    // last letter: the letter is what was not known.
    const bool shortOption = optopt > 0 && optopt < 128 && !word.starts_with("--");
    // For "-x" optopt holds the letter, and the message names '-x'. An unknown long option such as
    // "--wrong" is quoted as the whole word.
    return "unknown option '" + (shortOption ? std::string{'-', static_cast<char>(optopt)} : word) +
           "' (a picture whose name starts with '-' goes after '--')";
}

// Receives the codes that applyFileOrSwitch did not take. A new option with a value needs a case
// here or there, since an unlisted code is accepted without any effect.
OptionError applyOption(int code, const std::string& value, Options& options) {
    switch (code) {
        case kBackground: return applyBackground(value, options.frame);
        case kAspect:
        case kFit:
        case kScaleFilter: return applyFrameWord(code, value, options.frame);
        case kColours:
        case kDither:
        case kMaxBytes:
        case kMinSsim:
        case kQualityLoss: return applyGoalNumber(code, value, options.goal);
        default: return std::nullopt;
    }
}

// The options that cannot go together, once all are read.
OptionError combinationRefused(const Options& options) {
    // The order of these checks decides which message appears when several apply.
    if (options.pictures.empty()) return "no picture given";
    const bool onePictureOnly = options.outputFile || options.rawFile || options.bmpFile || options.previewFile;
    // These options each name a single file, which several pictures would have to share. -d names
    // a directory, so it is not among them.
    if (onePictureOnly && options.pictures.size() > 1) return "-o, --raw, --bmp and --preview take one picture only";
    if (options.goal.minSsim && options.goal.qualityLoss) return "--min-ssim and --quality-loss cannot be used together";
    if (options.outputFile && options.outputDirectory) return "-o and -d cannot be used together";
    return sameNamedOutputs(namedOutputs(options));
}

}  // namespace

// `error` is written only on failure; on success it keeps what the caller had in it.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options options;
    // Keeps getopt_long from printing its own messages, since refusal words them. Setting optind
    // back to 1 makes the scan start at the first argument even when an earlier parse has moved
    // it.
    opterr = 0;
    optind = 1;
    int code = 0;
    // The leading ':' in the short option string makes getopt_long return ':' for a missing value
    // instead of '?', which refusal relies on to tell the two apart.
    while ((code = getopt_long(argc, argv, ":d:o:fqhV", kLongOptions, nullptr)) != -1) {
        // optarg is null for an option without a value, and a std::string must not be built from a
        // null pointer.
        const std::string value = optarg != nullptr ? optarg : "";
        if (applyFileOrSwitch(code, value, options)) continue;
        if (code == ':' || code == '?') {
            // Once getopt_long has finished with a word, optind is one past it, hence the minus
            // one. The bounds keep the index inside argv.
            error = refusal(code, optind > 0 && optind <= argc ? argv[optind - 1] : "");
            return std::nullopt;
        }
        if (const OptionError wrong = applyOption(code, value, options)) {
            error = *wrong;
            return std::nullopt;
        }
    }
    // GNU getopt_long moves the words that are not options to the end of argv, so pictures written
    // before or between options are found here too, in their given order.
    for (int i = optind; i < argc; ++i) options.pictures.emplace_back(argv[i]);
    // Comes before the combination checks so that "--help" alone is not refused for lack of a
    // picture. A mistake found in the loop above still wins over both switches.
    if (options.help || options.version) return options;
    if (const OptionError refused = combinationRefused(options)) {
        error = *refused;
        return std::nullopt;
    }
    return options;
}

}  // namespace lumacoil::imgcom
