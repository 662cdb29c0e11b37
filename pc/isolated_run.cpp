#include "pc/isolated_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pc/machine.hpp"

#if defined(LUMACOIL_FUZZING)
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define LUMACOIL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMACOIL_ADDRESS_SANITIZER 1
#endif
#endif

namespace lumacoil::pc {

namespace {

// What the engine reserves for translated code as it starts.
constexpr std::uint64_t kEngineCodeBuffer = std::uint64_t{1} << 30;
// The child's exit code when it ran out of memory and could still say so.
constexpr int kChildOutOfMemory = 86;
constexpr int kChildFailed = 87;
// The child's exit code when a sanitizer stopped it (fuzz builds).
constexpr int kChildSanitizerReport = 88;

// The RunResult as bytes through the pipe: fixed-width fields in a fixed order.
class Encoder {
public:
    template <typename T>
    void put(T value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof value);
    }
    void put(std::span<const std::uint8_t> bytes) {
        put<std::uint64_t>(bytes.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <typename T>
    T get() {
        T value{};
        if (bytes_.size() - at_ < sizeof value) {
            failed_ = true;
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::span<const std::uint8_t> getBytes(std::size_t most) {
        const auto size = get<std::uint64_t>();
        if (failed_ || size > most || bytes_.size() - at_ < size) {
            failed_ = true;
            return {};
        }
        const auto part = bytes_.subspan(at_, size);
        at_ += size;
        return part;
    }
    [[nodiscard]] bool complete() const { return !failed_ && at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

std::span<const std::uint8_t> textBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> encode(const RunResult& result) {
    Encoder out;
    out.put(static_cast<std::uint8_t>(result.ending));
    out.put(textBytes(result.diagnosis));
    out.put(result.returnCode);
    out.put<std::uint64_t>(result.videoModes.size());
    for (const ModeRun& run : result.videoModes) {
        out.put(run.mode);
        out.put(run.count);
    }
    out.put(result.videoModeSets);
    out.put(static_cast<std::uint8_t>(result.videoModesCut));
    out.put(std::span<const std::uint8_t>(result.screen));
    out.put(std::span<const std::uint8_t>(result.dac));
    out.put(result.coloursLoaded);
    out.put<std::uint64_t>(result.dacIndexWrites);
    out.put<std::uint64_t>(result.dacDataWrites);
    out.put<std::uint64_t>(result.dacWritesUnindexed);
    out.put(result.keyWaits);
    out.put(result.modesBeforeKeyWait);
    out.put(result.programEnd);
    out.put(result.unwrittenBytesRead);
    out.put(result.firstUnwrittenRead);
    out.put(static_cast<std::uint8_t>(result.readFileEnd));
    out.put(result.blocksExecuted);
    out.put(static_cast<std::uint8_t>(result.instructionsExecuted.has_value()));
    out.put(result.instructionsExecuted.value_or(0));
    out.put(static_cast<std::uint8_t>(result.counting));
    out.put<std::int64_t>(result.elapsed.count());
    return out.bytes();
}

[[nodiscard]] bool decode(std::span<const std::uint8_t> bytes, RunResult& result) {
    Decoder in(bytes);
    const auto ending = in.get<std::uint8_t>();
    if (ending > static_cast<std::uint8_t>(Ending::EmulatorFailed)) return false;
    result.ending = static_cast<Ending>(ending);
    const auto diagnosis = in.getBytes(4096);
    result.diagnosis.assign(diagnosis.begin(), diagnosis.end());
    result.returnCode = in.get<std::uint8_t>();
    const auto runs = in.get<std::uint64_t>();
    if (runs > kMaxModeRuns) return false;
    result.videoModes.clear();
    for (std::uint64_t i = 0; i < runs; ++i) {
        ModeRun run;
        run.mode = in.get<std::uint8_t>();
        run.count = in.get<std::uint64_t>();
        result.videoModes.push_back(run);
    }
    result.videoModeSets = in.get<std::uint64_t>();
    result.videoModesCut = in.get<std::uint8_t>() != 0;
    const auto screen = in.getBytes(kScreenBytes);
    const auto dac = in.getBytes(kDacBytes);
    if (screen.size() != kScreenBytes || dac.size() != kDacBytes) return false;
    std::memcpy(result.screen.data(), screen.data(), kScreenBytes);
    std::memcpy(result.dac.data(), dac.data(), kDacBytes);
    result.coloursLoaded = in.get<unsigned>();
    result.dacIndexWrites = in.get<std::uint64_t>();
    result.dacDataWrites = in.get<std::uint64_t>();
    result.dacWritesUnindexed = in.get<std::uint64_t>();
    result.keyWaits = in.get<unsigned>();
    result.modesBeforeKeyWait = in.get<std::uint64_t>();
    result.programEnd = in.get<std::uint32_t>();
    result.unwrittenBytesRead = in.get<std::uint64_t>();
    result.firstUnwrittenRead = in.get<std::uint16_t>();
    result.readFileEnd = in.get<std::uint8_t>() != 0;
    result.blocksExecuted = in.get<std::uint64_t>();
    const bool counted = in.get<std::uint8_t>() != 0;
    const auto instructions = in.get<std::uint64_t>();
    if (counted) result.instructionsExecuted = instructions;
    const auto counting = in.get<std::uint8_t>();
    if (counting > static_cast<std::uint8_t>(Counting::ByInstructionHook)) return false;
    result.counting = static_cast<Counting>(counting);
    result.elapsed = std::chrono::microseconds(in.get<std::int64_t>());
    return in.complete();
}

[[nodiscard]] bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

void limitChild(const ChildLimits& limits) {
    const auto cpu = static_cast<rlim_t>(limits.cpuTime.count());
    const rlimit cpuLimit{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpuLimit);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifndef LUMACOIL_ADDRESS_SANITIZER
    // The address sanitizer reserves terabytes of shadow memory; under it only the CPU and
    // wall-time limits hold.
    const auto memory = static_cast<rlim_t>(kEngineCodeBuffer + limits.memoryBytes);
    const rlimit memoryLimit{memory, memory};
    setrlimit(RLIMIT_AS, &memoryLimit);
#endif
}

#if defined(LUMACOIL_FUZZING)
// In a fuzzer the child is a copy of the fuzzer, with its handlers. Its crash handler would
// save the fuzzer's current input as a crash from inside the child, which the fuzzer itself
// never learns of; the child's end is the parent's to judge instead. A sanitizer's report, on
// the fuzzer's standard error, ends the child with an exit code of its own, which the parent
// names, so that the fuzzer fails on it.
void setUpChildReports() {
    for (const int number : {SIGABRT, SIGILL, SIGTRAP}) ::signal(number, SIG_DFL);
    __sanitizer_set_death_callback([] { ::_exit(kChildSanitizerReport); });
}
#else
// What the engine prints as it dies is not the caller's message: the diagnosis says it.
void setUpChildReports() {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
}
#endif

[[noreturn]] void runChild(int out, const std::function<RunResult(volatile RunProgress*)>& work,
                           volatile RunProgress* progress, const ChildLimits& limits) {
    limitChild(limits);
    setUpChildReports();
    int code = 0;
    try {
        const RunResult result = work(progress);
        code = writeAll(out, encode(result)) ? 0 : kChildFailed;
    } catch (const std::bad_alloc&) {
        code = kChildOutOfMemory;
    } catch (...) {
        code = kChildFailed;
    }
    ::close(out);
    // _exit: the parent's buffered output and exit handlers are not the child's to run.
    ::_exit(code);
}

// How the wait for the child's answer ended.
struct Answer {
    enum class Kind : std::uint8_t { Complete, TimedOut, Failed } kind = Kind::Complete;
    std::string failure;  // with Failed: which call failed and why
};

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Why the child gave no result, from how the wait for it and the child ended.
[[nodiscard]] std::string childFailure(int status, const Answer& answer, const ChildLimits& limits) {
    if (answer.kind == Answer::Kind::Failed) return answer.failure;
    if (answer.kind == Answer::Kind::TimedOut)
        return "no answer within " + std::to_string(limits.wallTime.count()) + " ms";
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return "it used up its " + std::to_string(limits.cpuTime.count()) + " s of CPU time";
        return std::string("killed by signal ") + std::to_string(signal) + ", " +
               strsignal(signal);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory)
        return "it ran out of its " + megabytes(limits.memoryBytes) + " of memory";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildSanitizerReport)
        return std::string(kSanitizerReportInChild);
    if (WIFEXITED(status))
        return "it ended with exit code " + std::to_string(WEXITSTATUS(status)) +
               " and no result";
    return "it ended without a result";
}

[[nodiscard]] Answer waitFailed(const char* call) {
    return {Answer::Kind::Failed, std::string("cannot wait for its answer: ") + call + ": " +
                                      std::strerror(errno)};
}

// Reads what the child sends until it closes the pipe or the deadline passes. A poll or read
// that fails says nothing of the child: what came so far is no answer, and the child must not
// be left running (or blocked on a full pipe) while the caller waits for it to end.
[[nodiscard]] Answer readUntil(int in, std::vector<std::uint8_t>& bytes,
                               std::chrono::steady_clock::time_point deadline) {
    std::uint8_t buffer[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {Answer::Kind::TimedOut, {}};
        pollfd ready{in, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return waitFailed("poll");
        if (polled == 0) return {Answer::Kind::TimedOut, {}};
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return waitFailed("read");
        if (got == 0) return {};  // the child closed its end
        // A child that talks on and on is no emulator any more.
        if (bytes.size() > 4 * kScreenBytes) return {};
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

// `childRan`: the child was started, so a block address of 0 means that the engine failed
// before the first block ran, while it started up or translated that block.
[[nodiscard]] RunResult failedRun(std::string why, std::uint32_t blockAddress, bool childRan = false) {
    RunResult result;
    result.ending = Ending::EmulatorFailed;
    std::string where;
    if (blockAddress == 0 && childRan) {
        where = " before the program's first code block ran";
    } else if (blockAddress != 0) {
        const auto segment = static_cast<std::uint16_t>(
            blockAddress >= (std::uint32_t{kProgramSegment} << 4) &&
                    blockAddress < (std::uint32_t{kProgramSegment} << 4) + 0x10000
                ? kProgramSegment
                : kVideoSegment);
        where = " in the code block at " +
                segmentOffset(segment, static_cast<std::uint16_t>(blockAddress - (segment << 4)));
    }
    result.diagnosis = "the emulator failed" + where + " (" + why + ")";
    return result;
}

}  // namespace

namespace detail {

RunResult runInChild(const std::function<RunResult(volatile RunProgress*)>& work,
                     const ChildLimits& limits) {
    const auto start = std::chrono::steady_clock::now();
    void* shared = ::mmap(nullptr, sizeof(RunProgress), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return failedRun(std::string("no shared memory: ") + std::strerror(errno), 0);
    auto* progress = new (shared) RunProgress{};
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ::munmap(shared, sizeof(RunProgress));
        return failedRun(std::string("no pipe: ") + std::strerror(errno), 0);
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // A caller that is killed (by a timeout or SIGKILL) waits for no answer: the
        // child goes with it rather than run on alone to its own limits. getppid catches a
        // caller that died before the request was made.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(kChildFailed);
        ::close(pipeEnds[0]);
        runChild(pipeEnds[1], work, progress, limits);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::munmap(shared, sizeof(RunProgress));
        return failedRun(std::string("no child process: ") + std::strerror(errno), 0);
    }
    std::vector<std::uint8_t> bytes;
    const Answer answer = readUntil(pipeEnds[0], bytes, start + limits.wallTime);
    const bool answered = answer.kind == Answer::Kind::Complete;
    ::close(pipeEnds[0]);
    if (!answered) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::uint32_t blockAddress = progress->blockAddress;
    ::munmap(shared, sizeof(RunProgress));

    RunResult result;
    if (answered && WIFEXITED(status) && WEXITSTATUS(status) == 0 && decode(bytes, result))
        return result;
    return failedRun(childFailure(status, answer, limits), blockAddress, true);
}

}  // namespace detail

RunResult runViewerIsolated(std::span<const std::uint8_t> comFile, const RunLimits& limits,
                            const ChildLimits& childLimits) {
    return detail::runInChild(
        [&](volatile RunProgress* progress) {
            RunResult result;
            Machine(limits, result, progress).run(comFile);
            return result;
        },
        childLimits);
}

}  // namespace lumacoil::pc
