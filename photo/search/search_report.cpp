/*
 * Turns the results of a search into text and returns it as strings, printing nothing itself.
 * Numbers are first made into strings with a set count of decimals, then laid out by printf-style
 * formats. The table of tries is built row by row, followed by the lines on dither, the best, the
 * goal and the chosen try, each left out when the result lacks what it needs. A choice is held as
 * an index into the list of tries, so that list must keep its order between the search and the
 * report.
 */
#include "photo/search/search_report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <variant>

#include "photo/output/viewer_program.hpp"

namespace lumacoil::photo {

namespace {

// printf's formatting into a string: the report's columns are printf's, and stay so.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so the writing pass needs a copy taken before
    // it.
    std::va_list again;
    va_copy(again, arguments);
    // With no buffer and size 0 this only returns the length, without the terminator; a negative
    // length, a formatting error, ends as an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? std::size_t(length) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own closing null.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Fixed notation makes the precision count decimals, not significant digits: 31.2 with 2 decimals
// gives 31.20, where the stream's default would give 31.
std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value;
    return text.str();
}

// The quantizer's pictures have no price: the row says whose remap it is instead.
std::string remapNote(const RemapMethod& remap) {
    const auto* quantizer = std::get_if<QuantizerRemap>(&remap);
    if (quantizer == nullptr) return "";
    return formatted("  libimagequant's remap, dither %s, DAC levels %s", fixed(quantizer->dither, 1).c_str(),
                     quantizer->levels == DacLevels::Cut ? "cut" : "rounded");
}

std::string tryLine(const Candidate& c, bool chosen) {
    return formatted("%s %7d %7zu %9s %7zu %8s %7s %7s %7s%s\n", chosen ? "*" : " ", c.colours, c.paletteSize,
                     fixed(settingOf(c.remap), 1).c_str(), c.bytes, c.compressed ? "compr" : "plain",
                     fixed(c.quality.ssim, 4).c_str(), fixed(c.quality.psnr, 2).c_str(),
                     fixed(c.quality.banding, 1).c_str(), remapNote(c.remap).c_str());
}

// With the dither chosen: each strength's choice and its visible artefacts, then why the one
// taken was taken.
std::string ditherLines(const SearchResult& result) {
    // Stays empty when there are no dither trials, so the table can append it unconditionally.
    std::string text;
    for (const DitherTrial& trial : result.ditherTrials) {
        if (!trial.chosen) continue;
        const Candidate& c = result.tried[*trial.chosen];
        text += formatted("  dither %s: %zu bytes, SSIM %s, bands %s + speckle %s, %s\n", fixed(trial.dither, 2).c_str(),
                          c.bytes, fixed(c.quality.ssim, 4).c_str(), fixed(c.quality.seen.banding, 2).c_str(),
                          fixed(c.quality.seen.noise, 2).c_str(),
                          trial.smooth ? "looks smooth" : ("above " + fixed(kVisibleArtefacts, 1)).c_str());
    }
    // Two empty choices compare equal, so a trial must have a choice before it can match the
    // search's.
    const auto taken = std::find_if(result.ditherTrials.begin(), result.ditherTrials.end(),
                                    [&](const DitherTrial& t) { return t.chosen && t.chosen == result.chosen; });
    if (taken == result.ditherTrials.end()) return text;
    const double bestSsim = result.best ? result.best->ssim : 0;
    const double limit = ditherArtefactLimit(result.ditherTrials, result.tried, bestSsim);
    // Looks only at the trials before the one taken, so weaker means earlier in the list.
    const bool weakerWithin = std::any_of(result.ditherTrials.begin(), taken, [&](const DitherTrial& t) {
        return sharpEnough(t, result.tried, bestSsim) && result.tried[*t.chosen].quality.seen.total() <= limit;
    });
    // The order of the cases matters: smoothness settles it first, and the limit is quoted only
    // when no earlier trial that is sharp enough also keeps within it.
    const std::string why = taken->smooth ? "the weakest that looks smooth"
                            : weakerWithin ? "a file no larger than a weaker dither's, with fewer artefacts"
                                          : "the weakest with artefacts at most " +
                                                fixed(limit, 2) +
                                                " (the fewest any dither reaches + " + fixed(kArtefactMargin, 2) +
                                                ", SSIM within " + fixed(kDitherSsimLoss, 3) + " of the best)";
    return text + formatted("  dither chosen: %s, %s\n", fixed(taken->dither, 2).c_str(), why.c_str());
}

}  // namespace

// The progress text is joined straight to the picture's name, so it must bring its own trailing
// space.
std::string reportLine(const ConversionSummary& s) {
    return formatted("%s%s -> %s: %dx%d, frame %dx%d (%s), %zu colours, %s, %zu bytes, SSIM %s, PSNR %s dB%s\n",
                     s.progress.c_str(), s.picture.c_str(), s.program.c_str(), s.sourceWidth, s.sourceHeight,
                     s.frameWidth, s.frameHeight, s.fit.c_str(), s.usedColours,
                     s.compressed ? "compressed" : "uncompressed", s.bytes, fixed(s.quality.ssim, 4).c_str(),
                     fixed(s.quality.psnr, 2).c_str(), s.goalMet ? "" : " (SSIM goal not reached)");
}

std::string explainTable(const SearchResult& result, bool dithered) {
    // The widths must match those in tryLine; the two leading spaces stand over the row's mark and
    // the space after it.
    std::string text = formatted("  %7s %7s %9s %7s %8s %7s %7s %7s\n", "colours", "palette",
                                 dithered ? "tolerance" : result.ditherTrials.size() > 1 ? "setting" : "price", "bytes", "variant", "SSIM", "PSNR", "banding");
    for (std::size_t i = 0; i < result.tried.size(); ++i) text += tryLine(result.tried[i], result.chosen == i);
    text += ditherLines(result);
    if (result.best) {
        text += formatted("  best in the format: SSIM %s, banding %s\n", fixed(result.best->ssim, 4).c_str(),
                          fixed(result.best->banding, 1).c_str());
    }
    if (result.minSsim) {
        text += formatted("  goal: SSIM at least %s%s\n", fixed(*result.minSsim, 4).c_str(),
                          result.maxBanding ? (", banding at most " + fixed(*result.maxBanding, 1)).c_str() : "");
    }
    if (result.best && result.chosen) {
        const Candidate& chosen = result.tried[*result.chosen];
        // The difference is taken before rounding, so it may differ in the last digit from the
        // columns: 0.98004 and 0.97116 show as 0.9800 and 0.9712, yet give 0.0089.
        text += formatted("  chosen: SSIM %s below the best, banding %s\n",
                          fixed(result.best->ssim - chosen.quality.ssim, 4).c_str(),
                          fixed(chosen.quality.banding, 1).c_str());
    }
    return text;
}

std::string cannotFitDetail(const SearchResult& result, std::size_t maxBytes) {
    // Starting from the uncompressed size gives an answer even with no tries, and caps the size
    // named. The limit is not compared here, so the sentence holds only when the caller knows that
    // nothing fitted.
    std::size_t smallest = kUncompressedViewerSize;
    for (const Candidate& c : result.tried) smallest = std::min(smallest, c.bytes);
    return "the smallest file tried has " + std::to_string(smallest) + " bytes, more than " + std::to_string(maxBytes);
}

}  // namespace lumacoil::photo
