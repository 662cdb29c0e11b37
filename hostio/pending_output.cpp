#include "hostio/pending_output.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "hostio/cleanup/interruptions.hpp"

namespace lumacoil::hostio {

namespace {

// mkstemp is not used: it makes the file for its owner alone, and giving it the usual mode
// afterwards needs the umask, which can only be read by changing it, a race with every other
// thread that makes a file meanwhile (libvips' among them). An exclusive creation of a name
// of our own with mode 0666 lets the system apply the umask, as it does for any new file.
constexpr std::size_t kRandomLetters = 6;
constexpr int kCreateAttempts = 100;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Letters that another process is unlikely to pick for the same name at the same time; the
// exclusive creation is what makes a clash harmless.
std::string randomLetters() {
    unsigned char noise[kRandomLetters] = {};
    if (::getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        // No entropy yet (early boot): the clock and the process id still differ from try to try.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL ^
                                   static_cast<unsigned long long>(::getpid());
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(mixed);
            mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string letters;
    for (const unsigned char byte : noise) letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// The longest name the file system of `directory` takes.
std::size_t longestName(const std::filesystem::path& directory) {
    const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// ".NAME." in the output's own directory, to which the random letters are added. A name too
// long for the two dots and the letters is cut short, never inside a UTF-8 character: the
// temporary name only needs to be unlikely to clash and to say whose it is.
std::string temporaryPrefix(const std::string& target) {
    const std::filesystem::path path(target);
    const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string name = path.filename().string();
    const std::size_t longest = longestName(directory);
    const std::size_t room = longest - std::min(longest, kRandomLetters + 2);
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return (directory / ("." + name + ".")).string();
}

// The one way an output is moved onto a name that must not be taken: a rename that refuses
// to replace (RENAME_NOREPLACE), atomic, and that never shows the file under two names. Only
// a file system that does not know the flag (NFS, SMB shares, some FUSE file systems, where
// it answers EINVAL) or an old kernel (ENOSYS) gets the hard link instead, which fails as well
// on a name that is taken; local file systems, FAT included, which has no hard links, take
// the rename.
int moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

PendingOutput::PendingOutput(std::string target, Replacing replacing)
    : target_(std::move(target)), replacing_(replacing) {}

PendingOutput::~PendingOutput() {
    if (!committed_) discard();
}

void PendingOutput::discard() {
    const InterruptionsHeld held;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    prepared_.withdraw();
    temporary_.clear();
}

HostError PendingOutput::begin() {
    const FileKind existing = kindOfName(target_);
    if (existing != FileKind::Missing) {
        if (replacing_ == Replacing::Never) return HostError::exists(Step::Create);
        if (isSpecial(existing)) return HostError::notARegularFile(Step::Create, existing);
    }
    const std::string prefix = temporaryPrefix(target_);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = prefix + randomLetters();
        // Made and published with the interruptions held back: none finds it made but not
        // listed for removal.
        const InterruptionsHeld held;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return HostError::system(Step::Create, errno);
        }
        if (const int cause = PreparedName::publish(name, prepared_); cause != 0) {
            ::close(fd);
            ::unlink(name.c_str());
            return HostError::system(Step::Create, cause);
        }
        fd_ = fd;
        temporary_ = name;
        return HostError::none();
    }
    return HostError::system(Step::Create, EEXIST);
}

HostError PendingOutput::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return HostError::system(Step::Write, EBADF);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return HostError::system(Step::Write, errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return HostError::none();
}

HostError PendingOutput::commit() {
    if (fd_ < 0) return HostError::system(Step::Write, EBADF);
    // Synced before it takes the name: after a crash the name holds the whole file or the
    // old one, never a file whose blocks never reached the disk.
    if (::fsync(fd_) != 0) {
        const HostError error = HostError::system(Step::Sync, errno);
        discard();
        return error;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const HostError error = HostError::system(Step::Close, errno);
        discard();
        return error;
    }
    // Renamed and withdrawn with the interruptions held back: an interruption finds either
    // the temporary file listed, or the output in place and nothing listed.
    const InterruptionsHeld held;
    HostError error = HostError::none();
    if (replacing_ == Replacing::RegularFiles) {
        // Asked again: a FIFO or a device may have been put there since begin().
        const FileKind existing = kindOfName(target_);
        if (isSpecial(existing))
            error = HostError::notARegularFile(Step::Rename, existing);
        else if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            error = HostError::system(Step::Rename, errno);
    } else if (const int cause = moveWithoutReplacing(temporary_, target_); cause != 0) {
        error = cause == EEXIST ? HostError::exists(Step::Rename) : HostError::system(Step::Rename, cause);
    }
    if (error.failed()) {
        discard();
        return error;
    }
    committed_ = true;
    prepared_.withdraw();
    temporary_.clear();
    return HostError::none();
}

HostError writeWholeFile(const std::string& target, std::span<const std::uint8_t> bytes, Replacing replacing) {
    PendingOutput output(target, replacing);
    if (const HostError error = output.begin(); error.failed()) return error;
    if (const HostError error = output.write(bytes); error.failed()) return error;
    return output.commit();
}

}  // namespace lumacoil::hostio
