/*
 * Cuts a name into directory and base, caps each and attaches a new extension; a second function
 * overwrites such a name's last two characters with an attempt number.
 */
#include "core/file_names.hpp"

#include <algorithm>

#include "dos/runtime.hpp"

namespace lumacoil {

std::string deriveFileName(std::string_view argument, std::string_view extension) {
    const std::string name = dos::dosFileName(argument);
    const std::size_t lastSeparator = name.find_last_of("\\:/");
    const std::size_t baseStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;

    std::string result = name.substr(0, std::min(baseStart, kDirectoryPartLimit));
    // Searching from baseStart keeps a full stop in the directory, as in ..\PIC, from ending the
    // base name.
    const std::size_t stop = name.find('.', baseStart);
    const std::size_t baseEnd = stop == std::string::npos ? name.size() : stop;
    result += name.substr(baseStart, std::min(baseEnd - baseStart, kBaseNameLimit));
    result += extension;
    return result;
}

std::string temporaryNameCandidate(std::string_view derivedName, unsigned attempt) {
    std::string name(derivedName);
    // In a name under two characters, size() - 2 would wrap around to a huge index.
    if (attempt == 0 || name.size() < 2) return name;
    // ".TMP" becomes ".T01" to ".T99": the last two letters give way to the attempt number.
    name[name.size() - 2] = static_cast<char>('0' + attempt / 10 % 10);
    name[name.size() - 1] = static_cast<char>('0' + attempt % 10);
    return name;
}

}  // namespace lumacoil
