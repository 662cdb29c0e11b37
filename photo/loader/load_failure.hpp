// Why a picture file gives no frame: the causes the tools and the page report.
#pragma once

#include <cstdint>
#include <string>

namespace lumacoil::photo {

enum class LoadFailure : std::uint8_t {
    None,
    CannotOpen,     // missing, a directory, unreadable
    NotAPicture,    // no decoder knows it (empty, text)
    NotSupported,   // a picture of a format that is not read here (reason: which, "SVG")
    TooManyPixels,  // its header announces more than the limit, or a side too long
    TooCostly,      // decoding it would take more work or memory than the limits allow
    Damaged,        // truncated, or refused by its decoder while decoding
};

// A failure and what it was, for the message.
struct DecodeFailure {
    LoadFailure failure = LoadFailure::None;
    std::string reason;
    bool failed() const { return failure != LoadFailure::None; }
};

// The words for a failure, as imgcom and the page say them ("too many pixels").
[[nodiscard]] const char* failureCause(LoadFailure failure);
// The cause with what it was: "too costly to decode: more scans than allowed", "not a
// supported format (SVG)".
[[nodiscard]] std::string failureMessage(const DecodeFailure& failure);

}  // namespace lumacoil::photo
