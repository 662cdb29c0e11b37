/*
 * Turns a byte count a decoder wants to hold into a refusal once it passes kMostHeldBytes; the
 * exact limit still passes.
 */
#include "photo/loader/decode_limits.hpp"

namespace lumacoil::photo {

DecodeFailure heldTooMuch(std::uint64_t bytes, const char* what) {
    if (bytes <= kMostHeldBytes) return {};
    return {LoadFailure::TooCostly, std::string(what) + " of " + std::to_string(bytes >> 20) +
                                        " MB held whole, more than " + std::to_string(kMostHeldBytes >> 20)};
}

}  // namespace lumacoil::photo
