#include "core/file_names.hpp"

#include <algorithm>

#include "dos/runtime.hpp"

namespace lumacoil {

std::string deriveFileName(std::string_view argument, std::string_view extension) {
    const std::string name = dos::dosFileName(argument);
    const std::size_t lastSeparator = name.find_last_of("\\:/");
    const std::size_t baseStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;

    std::string result = name.substr(0, std::min(baseStart, kDirectoryPartLimit));
    const std::size_t stop = name.find('.', baseStart);
    const std::size_t baseEnd = stop == std::string::npos ? name.size() : stop;
    result += name.substr(baseStart, std::min(baseEnd - baseStart, kBaseNameLimit));
    result += extension;
    return result;
}

}  // namespace lumacoil
