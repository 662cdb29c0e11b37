// The names of the files a run makes, derived from argument 1.
#pragma once

#include <string>
#include <string_view>

namespace lumacoil {

inline constexpr std::string_view kTemporaryExtension = ".TMP";
inline constexpr std::string_view kExecutableExtension = ".COM";
inline constexpr std::size_t kDirectoryPartLimit = 67;
inline constexpr std::size_t kBaseNameLimit = 8;

// The directory part and base name of the first 79 characters of `argument`, followed by
// `extension`. The directory part ends at the last backslash, colon or slash (the host's own
// separator: without it /home/ann/pics/sunset.raw would give /home/an.COM) and keeps at most
// 67 characters; the base name runs to the first full stop after it and keeps at most 8.
// The result is never longer than 79 characters; letters keep the case they were typed in.
std::string deriveFileName(std::string_view argument, std::string_view extension);

}  // namespace lumacoil
