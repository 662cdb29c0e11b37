/*
 * Turns a failure into the words shown for it: failureCause picks a fixed phrase, and
 * failureMessage joins the decoder's reason to it.
 */
#include "photo/loader/load_failure.hpp"

namespace lumacoil::photo {

const char* failureCause(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::CannotOpen: return "cannot open";
        case LoadFailure::NotAPicture: return "not a picture";
        case LoadFailure::NotSupported: return "not a supported format";
        case LoadFailure::TooManyPixels: return "too many pixels";
        case LoadFailure::TooCostly: return "too costly to decode";
        case LoadFailure::Damaged: return "truncated or damaged";
        // None, or a value outside the enum, ends at the general text below.
        case LoadFailure::None: break;
    }
    return "cannot read";
}

std::string failureMessage(const DecodeFailure& failure) {
    const std::string cause = failureCause(failure.failure);
    // Which format it is belongs to the cause: "not a supported format (SVG)".
    if (failure.failure == LoadFailure::NotSupported) return cause + " (" + failure.reason + ")";
    // An empty reason leaves the cause alone, with no trailing colon.
    return failure.reason.empty() ? cause : cause + ": " + failure.reason;
}

}  // namespace lumacoil::photo
