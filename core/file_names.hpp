// The names of the files a run makes, derived from argument 1.
#pragma once

#include <cstddef>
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
[[nodiscard]] std::string deriveFileName(std::string_view argument, std::string_view extension);

// DIBCOM's temporary file is created only under a name that is free, so that a file the user
// already has (the BMP itself when it is called SUNSET.TMP, a link to it, anything else) is
// never emptied, replaced or removed. The names are tried in this order:
//   attempt 0        the derived name itself          C:\PICS\SUNSET.TMP
//   attempt 1 to 99  ".T" and the attempt in 2 digits C:\PICS\SUNSET.T01 ... SUNSET.T99
// Each stays a valid 8.3 name beside the input and no longer than the derived one. When all
// 100 are taken the conversion gives up (result 1, "Unable to access file.").
inline constexpr unsigned kTemporaryNameAttempts = 100;

// The temporary name to try at `attempt` (0 to 99), given the derived name that ends in
// ".TMP"; attempt 0 gives the derived name unchanged.
[[nodiscard]] std::string temporaryNameCandidate(std::string_view derivedName, unsigned attempt);

}  // namespace lumacoil
