/*
 * Judges the search's chosen file by the distinct colours inside the picture's area and by its
 * SSIM, and words a warning when either is too low. The reason is worked out only once there is a
 * warning, since whyPoor takes a poor result for granted and does not test for one.
 */
#include "photo/search/poor_result.hpp"

#include <array>
#include <cstdio>

#include "codec/picture.hpp"

namespace lumacoil::photo {
namespace {

constexpr std::size_t kFewestColours = 2;  // at most this many is a warning
constexpr double kLeastSsim = 0.5;         // below it, little of the picture is recognisable

std::string ssimText(double ssim) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", ssim);
    return text;
}

}  // namespace

// The area must lie within the screen, as nothing is clamped here. An empty area gives 0, which
// counts as poor.
std::size_t coloursIn(const Indices& indices, const PictureArea& area) {
    std::array<bool, 256> used{};
    for (std::size_t y = area.top; y < area.top + area.height; ++y) {
        for (std::size_t x = area.left; x < area.left + area.width; ++x) used[indices[y * kScreenWidth + x]] = true;
    }
    std::size_t count = 0;
    for (const bool u : used) count += u ? 1 : 0;
    return count;
}

std::optional<std::string> poorResultWarning(const WrittenResult& written) {
    // Both tests must pass: 2 colours warn even at SSIM 1, while 3 colours at exactly 0.5 do not.
    if (written.pictureColours > kFewestColours && written.ssim >= kLeastSsim) return std::nullopt;
    const std::string colours = written.pictureColours == 1 ? "one colour only"
                                : written.pictureColours <= kFewestColours
                                    ? std::to_string(written.pictureColours) + " colours only"
                                    : std::to_string(written.pictureColours) + " colours";
    // The suffix goes by the unrounded SSIM, so 0.49996 reads "SSIM 0.5000 (below 0.5)".
    return colours + ", SSIM " + ssimText(written.ssim) + (written.ssim < kLeastSsim ? " (below 0.5)" : "");
}

// The first limit that applies is the one named: with both --max-bytes and --colours 2 set, the
// bytes get the blame.
std::string whyPoor(const SearchGoal& goal, const SearchResult& result) {
    if (goal.maxBytes) return "no file of more colours or SSIM fits in --max-bytes " + std::to_string(*goal.maxBytes);
    if (goal.maxColours <= static_cast<int>(kFewestColours)) {
        return "--colours " + std::to_string(goal.maxColours) + " allows no more";
    }
    if (result.best && result.best->ssim < kLeastSsim) {
        return "the picture's best in the format has SSIM " + ssimText(result.best->ssim);
    }
    return "the picture itself has no more colours";
}

std::optional<PoorResult> poorResultOf(const SearchGoal& goal, const SearchResult& result) {
    if (!result.chosen) return std::nullopt;
    const std::optional<std::string> warning = poorResultWarning(
        {.pictureColours = coloursIn(result.indices, goal.area), .ssim = result.tried[*result.chosen].quality.ssim});
    if (!warning) return std::nullopt;
    return PoorResult{.warning = *warning, .why = whyPoor(goal, result)};
}

std::string explainWarningLine(const PoorResult& poor) { return "  warning: " + poor.warning + ": " + poor.why + "\n"; }

}  // namespace lumacoil::photo
