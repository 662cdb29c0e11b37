// The DOS error numbers that the tools report, and the host errors they stand for.
//
// Every failed operation records one of these as the pending I/O error, and an I/O error stop
// hands it to the shell as the exit code, so the numbers are the ones DOS users know.
#pragma once

#include <cstdint>

namespace lumacoil::dos {

using ErrorNumber = std::uint16_t;

inline constexpr ErrorNumber kNoError = 0;
inline constexpr ErrorNumber kFileNotFound = 2;
inline constexpr ErrorNumber kPathNotFound = 3;
inline constexpr ErrorNumber kTooManyOpenFiles = 4;
inline constexpr ErrorNumber kAccessDenied = 5;
inline constexpr ErrorNumber kInvalidHandle = 6;
inline constexpr ErrorNumber kFileExists = 80;  // only from an exclusive create
inline constexpr ErrorNumber kDiskReadError = 100;   // a block read moved fewer bytes than asked
inline constexpr ErrorNumber kDiskWriteError = 101;  // a block write moved fewer bytes (disk full)

// A DOS critical error (drive not ready, write-protected disk, ...) never prompts: the failing
// operation fails with 150 plus the critical-error code 0 to 12.
inline constexpr ErrorNumber kCriticalErrorBase = 150;
inline constexpr ErrorNumber kWriteProtected = kCriticalErrorBase + 0;
inline constexpr ErrorNumber kDriveNotReady = kCriticalErrorBase + 2;
inline constexpr ErrorNumber kCrcError = kCriticalErrorBase + 4;
inline constexpr ErrorNumber kSeekError = kCriticalErrorBase + 6;
inline constexpr ErrorNumber kWriteFault = kCriticalErrorBase + 10;
inline constexpr ErrorNumber kReadFault = kCriticalErrorBase + 11;
inline constexpr ErrorNumber kGeneralFailure = kCriticalErrorBase + 12;

enum class Direction { Reading, Writing, Other };

// Maps a host errno value to the DOS error number above (the table is in pixcom(1) and
// dibcom(1), under DIAGNOSTICS). An input/output error of the device is a critical error, a
// read fault or a write fault depending on the direction of the transfer.
[[nodiscard]] ErrorNumber errorNumberFromErrno(int hostError, Direction direction);

}  // namespace lumacoil::dos
