// A written program that keeps too little of its picture to be what its user asked for: one
// of at most 2 colours, or an SSIM below 0.5 (a tight --max-bytes or --colours can come to
// that). It is still written, and the exit status is the same; the warning says what was
// lost and, with --explain, which limit made it so.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "photo/search/setting_search.hpp"

namespace lumacoil::imgcom {

// The colours the picture shows (its area's pixels, the bars left out) and the chosen file's
// SSIM.
struct WrittenResult {
    std::size_t pictureColours = 0;
    double ssim = 0;
};

// How many colours the pixels of `area` use.
[[nodiscard]] std::size_t coloursIn(const photo::Indices& indices, const photo::PictureArea& area);

// What the warning says, when there is one: "2 colours only, SSIM 0.4700".
[[nodiscard]] std::optional<std::string> poorResultWarning(const WrittenResult& written);

// Why the search came to it, for --explain: the limit that held it back, or, when none did,
// that the picture's best in the format is no better or the picture has no more colours.
[[nodiscard]] std::string whyPoor(const photo::SearchGoal& goal, const photo::SearchResult& result);

}  // namespace lumacoil::imgcom
