// A written program that keeps too little of its picture to be what its user asked for: one
// of at most 2 colours, or an SSIM below 0.5 (a tight --max-bytes or --colours can come to
// that). It is still written, and imgcom's exit status is the same; the warning says what was
// lost and, with --explain, which limit made it so. imgcom and the browser page both say it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "photo/search/setting_search.hpp"

namespace lumacoil::photo {

// The colours the picture shows (its area's pixels, the bars left out) and the chosen file's
// SSIM.
struct WrittenResult {
    std::size_t pictureColours = 0;
    double ssim = 0;
};

// How many colours the pixels of `area` use.
[[nodiscard]] std::size_t coloursIn(const Indices& indices, const PictureArea& area);

// What the warning says, when there is one: "2 colours only, SSIM 0.4700".
[[nodiscard]] std::optional<std::string> poorResultWarning(const WrittenResult& written);

// Why the search came to it, for --explain: the limit that held it back, or, when none did,
// that the picture's best in the format is no better or the picture has no more colours.
[[nodiscard]] std::string whyPoor(const SearchGoal& goal, const SearchResult& result);

// The warning for the search's chosen file, when it is poor (nothing when it is not, or when
// nothing was chosen), and why, from the goal the search was given.
struct PoorResult {
    std::string warning;  // "one colour only, SSIM 1.0000"
    std::string why;      // "the picture itself has no more colours"
};
[[nodiscard]] std::optional<PoorResult> poorResultOf(const SearchGoal& goal, const SearchResult& result);

// The line --explain adds under its table: "  warning: WARNING: WHY\n".
[[nodiscard]] std::string explainWarningLine(const PoorResult& poor);

}  // namespace lumacoil::photo
