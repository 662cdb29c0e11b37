// The search's report, as imgcom prints it: the line for a picture converted, the table of
// every try (--explain) and why no file fitted. Text only, so that any front end can show it.
#pragma once

#include <cstddef>
#include <string>

#include "photo/search/search_goal.hpp"

namespace lumacoil::photo {

// What the line for one converted picture says.
struct ConversionSummary {
    std::string progress;  // "[2/5] " in a batch, or nothing
    std::string picture;
    std::string program;   // where the viewer was written
    int sourceWidth = 0, sourceHeight = 0;
    int frameWidth = 0, frameHeight = 0;  // of the picture on the screen, bars aside
    std::string fit;                      // contain, cover or stretch
    std::size_t usedColours = 0;
    bool compressed = false;
    std::size_t bytes = 0;
    PictureQuality quality{};
    bool goalMet = false;
};

// "PICTURE -> PROGRAM: 512x512, frame 200x200 (contain), 128 colours, compressed, 31234 bytes,
// SSIM 0.9712, PSNR 31.20 dB", and " (SSIM goal not reached)" where it was not; a newline ends it.
[[nodiscard]] std::string reportLine(const ConversionSummary& summary);

// The same conversion in the browser page's words, for someone who has not met SSIM:
// "PROGRAM: 33,698 bytes, 200 colours, 97.1 % alike to the picture on the screen (SSIM 0.9712;
// 100 % is the same)." No newline.
[[nodiscard]] std::string summarySentence(const ConversionSummary& summary);

// A count with commas between its thousands, as the page writes sizes: 33,698.
[[nodiscard]] std::string withThousands(std::size_t count);

// The table of tries, a line each (the chosen one marked *), then the best in the format, the
// goal and how far the chosen one is from the best, where the search knows them. Without
// dither each try is the cheapest remap at a byte price (the colour error a byte is worth),
// with dither the greedy one at a run tolerance (both, as "setting", when the search chose
// the dither: then each strength's choice, its visible artefacts and why one was taken).
[[nodiscard]] std::string explainTable(const SearchResult& result, bool dithered);

// Why no file was chosen under --max-bytes: "the smallest file tried has N bytes, more than M".
[[nodiscard]] std::string cannotFitDetail(const SearchResult& result, std::size_t maxBytes);

}  // namespace lumacoil::photo
