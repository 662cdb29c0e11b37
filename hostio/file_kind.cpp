/*
 * Turns the mode bits of a stat call into a FileKind and answers the questions callers put about
 * it. kindOfName asks lstat about the name itself and hands the mode to kindOfMode; isSpecial and
 * describe work on the resulting kind alone, without asking the host again. sameExistingFile
 * stands apart: it follows links and compares identities, not kinds.
 */
#include "hostio/file_kind.hpp"

#include <sys/stat.h>

namespace lumacoil::hostio {

FileKind kindOfMode(unsigned mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

FileKind kindOfName(const std::string& path) {
    struct stat status {};
    // Any failure of lstat counts as Missing, a directory that may not be searched as much as a
    // name that is not there.
    if (::lstat(path.c_str(), &status) != 0) return FileKind::Missing;
    return kindOfMode(status.st_mode);
}

bool isSpecial(FileKind kind) {
    switch (kind) {
        case FileKind::Fifo:
        case FileKind::CharacterDevice:
        case FileKind::BlockDevice:
        case FileKind::Socket:
        case FileKind::Other:
            return true;
        case FileKind::Missing:
        case FileKind::Regular:
        case FileKind::Directory:
        case FileKind::SymbolicLink:
            break;
    }
    return false;
}

const char* describe(FileKind kind) {
    switch (kind) {
        case FileKind::Missing: return "missing";
        case FileKind::Regular: return "a regular file";
        case FileKind::Directory: return "a directory";
        case FileKind::SymbolicLink: return "a symbolic link";
        case FileKind::Fifo: return "a FIFO";
        case FileKind::CharacterDevice: return "a character device";
        case FileKind::BlockDevice: return "a block device";
        case FileKind::Socket: return "a socket";
        case FileKind::Other: break;
    }
    return "not a file";
}

bool sameExistingFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
    // An inode number is unique only within its device, so both must match; two hard links to one
    // file do.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace lumacoil::hostio
