#include "dos/runtime.hpp"

#include <algorithm>

#include "dos/command_line.hpp"

namespace lumacoil::dos {

std::string dosFileName(std::string_view name) {
    return std::string(name.substr(0, std::min(name.size(), kFileNameLimit)));
}

namespace {

// `digits` digits of `value` in `base`, upper case, leading zeros: written out rather than
// through snprintf, which the DOS build has no C library for.
std::string fixedDigits(unsigned value, unsigned base, std::size_t digits) {
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0 && value > 0; value /= base) {
        text[i] = "0123456789ABCDEF"[value % base];
    }
    return text;
}

}  // namespace

std::string runtimeErrorReport(ErrorNumber error, Location where) {
    // Three digits at least: an error number above 999 is written whole.
    const std::string number = error > 999 ? std::to_string(error) : fixedDigits(error, 10, 3);
    return "Runtime error " + number + " at " + fixedDigits(where.segment, 16, 4) + ":" +
           fixedDigits(where.offset, 16, 4) + ".";
}

Runtime::Runtime(Host& host)
    : host_(host), commandTail_(host.commandTail()), consoleIsDevice_(host.consoleIsDevice()) {}

std::string Runtime::argument(int n) const { return commandArgument(commandTail_, n); }

bool Runtime::runHasEnded() {
    if (!ended_ && host_.breakRequested()) static_cast<void>(endRun(kBreakExitCode));
    return ended_;
}

void Runtime::fail(ErrorNumber error) {
    if (error != kNoError) pending_ = error;
}

FileHandle Runtime::openBy(OpenOperation operation, std::string_view name) {
    FileHandle handle = kNoFile;
    if (runHasEnded()) return handle;
    fail((host_.*operation)(dosFileName(name), handle));
    return handle;
}

FileHandle Runtime::open(std::string_view name) { return openBy(&Host::openExisting, name); }

FileHandle Runtime::create(std::string_view name) { return openBy(&Host::create, name); }

FileHandle Runtime::createNew(std::string_view name) { return openBy(&Host::createNew, name); }

void Runtime::readBlock(FileHandle handle, std::span<std::uint8_t> into) {
    if (runHasEnded()) return;
    const Transfer done = host_.read(handle, into);
    if (done.error != kNoError) {
        fail(done.error);
    } else if (done.moved < into.size()) {
        fail(kDiskReadError);
    }
}

std::size_t Runtime::readSome(FileHandle handle, std::span<std::uint8_t> into) {
    if (runHasEnded()) return 0;
    const Transfer done = host_.read(handle, into);
    fail(done.error);
    return done.error == kNoError ? done.moved : 0;
}

void Runtime::writeBlock(FileHandle handle, std::span<const std::uint8_t> bytes) {
    if (runHasEnded()) return;
    const Transfer done = host_.write(handle, bytes);
    if (done.error != kNoError) {
        fail(done.error);
    } else if (done.moved < bytes.size()) {
        fail(kDiskWriteError);
    }
}

void Runtime::close(FileHandle handle) {
    if (runHasEnded()) return;
    fail(host_.close(handle));
}

void Runtime::remove(std::string_view name) {
    if (runHasEnded()) return;
    fail(host_.remove(dosFileName(name)));
}

bool Runtime::sameFile(std::string_view first, std::string_view second) {
    if (ended_) return false;
    return host_.sameFile(dosFileName(first), dosFileName(second));
}

void Runtime::write(std::string_view text) { consoleWrite(text, false); }

void Runtime::writeLine(std::string_view text) { consoleWrite(text, true); }

void Runtime::writeLine(std::string_view label, long number) {
    consoleWrite(std::string(label) + std::to_string(number), true);
}

void Runtime::consoleWrite(std::string_view text, bool lineEnd) {
    if (runHasEnded() || pending_ != kNoError) return;
    appendToConsole(text);
    if (lineEnd) appendToConsole("\r\n");
    if (consoleIsDevice_) flushConsole();
}

void Runtime::appendToConsole(std::string_view text) {
    for (char c : text) {
        if (pending_ != kNoError) return;  // a failed write-out drops the rest of the text
        if (consoleUsed_ == console_.size()) flushConsole();
        console_[consoleUsed_++] = static_cast<std::uint8_t>(c);
    }
}

void Runtime::flushConsole() {
    if (consoleUsed_ == 0) return;
    const std::span<const std::uint8_t> bytes(console_.data(), consoleUsed_);
    consoleUsed_ = 0;
    fail(host_.writeConsole(bytes));
}

ErrorNumber Runtime::ioResult() {
    const ErrorNumber result = pending_;
    pending_ = kNoError;
    return result;
}

Step Runtime::check(Location where) {
    if (ended_) return Step::Ended;
    if (pending_ != kNoError) return stop(pending_, where);
    return Step::Continue;
}

Step Runtime::stop(ErrorNumber error, Location where) {
    if (ended_) return Step::Ended;
    flushConsole();
    const std::string report = runtimeErrorReport(error, where) + "\r\n";
    // The run ends with `error` whether or not its report reached the console: there is no
    // one left to tell of a failed report.
    static_cast<void>(
        host_.writeConsole({reinterpret_cast<const std::uint8_t*>(report.data()), report.size()}));
    return endRun(error);
}

Step Runtime::endRun(int exitCode) {
    if (!ended_) {
        ended_ = true;
        endCode_ = exitCode;
    }
    return Step::Ended;
}

int Runtime::finish(int exitCode) {
    // Output accepted before the end is still owed to the user, whatever ended the run. When
    // that last write-out fails (a redirected report on a full disk), a run that would have
    // succeeded must not say so: it ends with the error number, as a checked line would.
    // The final write-out is an operation like any other: Ctrl-C can still arrive before it.
    if (consoleUsed_ > 0 && host_.breakRequested()) {
        host_.restoreBreakHandling();
        return kBreakExitCode;
    }
    const ErrorNumber before = pending_;
    pending_ = kNoError;
    flushConsole();
    if (exitCode == 0 && pending_ != kNoError) exitCode = pending_;
    if (pending_ == kNoError) pending_ = before;
    host_.restoreBreakHandling();
    return exitCode;
}

std::int32_t Runtime::largestFreeBlock() const { return ended_ ? 0 : host_.largestFreeBlock(); }

std::uint8_t* Runtime::allocate(std::size_t size) { return ended_ ? nullptr : host_.allocate(size); }

void Runtime::release(std::uint8_t* block, std::size_t size) {
    if (block != nullptr) host_.release(block, size);
}

}  // namespace lumacoil::dos
