/*
 * Maps host errno values to DOS error numbers in one switch, where several host errors share a
 * number and unlisted ones become a general failure.
 */
#include "dos/error_numbers.hpp"

#include <cerrno>

namespace lumacoil::dos {

ErrorNumber errorNumberFromErrno(int hostError, Direction direction) {
    switch (hostError) {
        case 0: return kNoError;
        case ENOENT: return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kPathNotFound;
        case EMFILE:
        case ENFILE: return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY: return kAccessDenied;
        case EBADF: return kInvalidHandle;
        case EEXIST: return kFileExists;
        // An exhausted quota and a file grown past the size limit count as a full disk, 101.
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDiskWriteError;
        case EROFS: return kWriteProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return kDriveNotReady;
        case EIO:
            // The same EIO gives 161 when reading, 160 when writing and 162 otherwise.
            if (direction == Direction::Reading) return kReadFault;
            if (direction == Direction::Writing) return kWriteFault;
            return kGeneralFailure;
        default: return kGeneralFailure;
    }
}

}  // namespace lumacoil::dos
