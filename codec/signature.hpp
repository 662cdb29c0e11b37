// The signature block that every viewer executable carries between its code and its palette.
//
// The text has three parts, 54 + 70 + 23 = 147 characters. The block stores its length (93h)
// and then characters 1 to 146: the closing full stop does not fit and is left out, so the
// block ends with the ")" of "(1999.5)". The viewer never reads the block, but its fixed length
// is what puts the palette at 0218h or 01EDh, so the lengths are pinned below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/viewer_templates.hpp"

namespace lumacoil {

inline constexpr std::string_view kSignatureTechnology =
    "Image compressed with Braidwell-Nimbus(im) Technology.";
inline constexpr std::string_view kSignatureCredit =
    "Compression technology and embedded viewer by the Lumacoil developers.";
inline constexpr std::string_view kSignatureRevision = " Revision 1.0 (1999.5).";

inline constexpr std::size_t kSignatureTextLength =
    kSignatureTechnology.size() + kSignatureCredit.size() + kSignatureRevision.size();

// The credit sentence's place in the block, after the length byte and the opening. It says
// who made the tool that wrote the file; nothing reads it, so it is no part of the code and
// layout, and a file from another maker may hold its own there.
inline constexpr std::size_t kSignatureCreditOffset = 1 + kSignatureTechnology.size();

static_assert(kSignatureTechnology.size() == 54);
static_assert(kSignatureCredit.size() == 70 && kSignatureCredit.back() == '.');
static_assert(kSignatureRevision.size() == 23);
static_assert(kSignatureTextLength == 147);

using SignatureBlock = std::array<std::uint8_t, viewer::kSignatureBlockLength>;

namespace detail {

constexpr SignatureBlock makeSignatureBlock() {
    SignatureBlock block{};
    block[0] = static_cast<std::uint8_t>(kSignatureTextLength);
    std::size_t at = 1;
    for (const std::string_view part : {kSignatureTechnology, kSignatureCredit, kSignatureRevision}) {
        for (const char c : part) {
            if (at == block.size()) return block;  // the text's last character does not fit
            block[at++] = static_cast<std::uint8_t>(c);
        }
    }
    return block;
}

}  // namespace detail

inline constexpr SignatureBlock kSignatureBlock = detail::makeSignatureBlock();

static_assert(kSignatureBlock.size() == kSignatureTextLength);
static_assert(kSignatureBlock.front() == 0x93 && kSignatureBlock.back() == ')');

}  // namespace lumacoil
