/*
 * Copies a number's decimal digits left to right, placing commas by how many remain.
 */
#include "codec/grouped_number.hpp"

namespace lumacoil {

std::string groupedNumber(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Without i != 0, 123456 would begin with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace lumacoil
