/*
 * Carries out the host's operations through INT 21h: a method fills a register set, with pointers
 * turned into segment and offset, and reads DOS's answer back from the same set. Failures come
 * back as error numbers, with the code noted by the INT 24h handler folded in. The host remembers
 * the file it created exclusively, and its handle while open, so that a noted Ctrl-C can close and
 * delete it. takeOverBreakHandling saves the two vectors that restoreBreakHandling later puts
 * back.
 */
#include "dos/dos_host.hpp"

#include <algorithm>

#include "dos/dos_host_rules.hpp"
#include "dos/freestanding/dos_call.hpp"

namespace lumacoil::dos {

namespace {

// INT 21h functions.
constexpr std::uint8_t kSetVector = 0x25;
constexpr std::uint8_t kGetVector = 0x35;
constexpr std::uint8_t kCreate = 0x3C;
constexpr std::uint8_t kOpen = 0x3D;
constexpr std::uint8_t kClose = 0x3E;
constexpr std::uint8_t kRead = 0x3F;
constexpr std::uint8_t kWrite = 0x40;
constexpr std::uint8_t kDelete = 0x41;
constexpr std::uint8_t kAttributes = 0x43;
constexpr std::uint8_t kDeviceControl = 0x44;
constexpr std::uint8_t kAllocate = 0x48;
constexpr std::uint8_t kFree = 0x49;
constexpr std::uint8_t kCreateNew = 0x5B;
constexpr std::uint8_t kTrueName = 0x60;
constexpr std::uint8_t kReadWriteAccess = 0x02;
constexpr std::uint16_t kStandardOutput = 1;
constexpr std::uint16_t kIsDevice = 0x80;
constexpr std::uint8_t kBreakVector = 0x23;
constexpr std::uint8_t kCriticalVector = 0x24;

// Set while a host holds the vectors, so that the static restoreVectorsOfLiveHost can reach it
// from code that has no reference to it.
DosHost* liveHost = nullptr;

// AH is the high byte of AX and AL the low one: function(0x3D, 0x02) gives 3D02h.
std::uint16_t function(std::uint8_t ah, std::uint8_t al = 0) {
    return static_cast<std::uint16_t>(ah << 8 | al);
}

template <typename Byte>
FarAddress addressOf(Byte* pointer) {
    return farAddress(lumacoil_program_segment,
                      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

// One call; the error number of a failure, else kNoError. The critical-error code that the
// INT 24h handler noted is taken for this call only.
ErrorNumber call(DosRegisters& registers) {
    // Cleared first because the handler sets it during the call; a code left by an earlier failure
    // would otherwise be added to this one's error.
    lumacoil_critical_code = 0;
    lumacoil_dos_call(&registers);
    if (registers.carry == 0) return kNoError;
    return errorOfFailedCall(registers.ax, lumacoil_critical_code);
}

// A call with DS:DX at the name.
ErrorNumber callWithName(std::uint16_t ax, const std::string& name, std::uint16_t cx,
                         DosRegisters& registers) {
    // The copy must stay alive until the call returns, since DOS reads the name through its
    // address.
    const AsciizName text = asciizName(name);
    const FarAddress at = addressOf(text.data());
    registers.ax = ax;
    registers.cx = cx;
    registers.ds = at.segment;
    registers.dx = at.offset;
    return call(registers);
}

// Reads or writes in chunks that keep each transfer inside its segment.
template <typename Byte>
Transfer transfer(std::uint8_t ah, FileHandle handle, std::span<Byte> bytes) {
    // 64,000 bytes go as 32,768 and then 31,232. Each chunk gets a fresh address with an offset
    // below 16, so offset plus chunk stays under 64 KB. An empty span makes no call, which matters
    // for writes: DOS takes a count of zero as an order to cut the file at its current position.
    Transfer done;
    while (done.moved < bytes.size()) {
        const std::size_t asked = std::min(bytes.size() - done.moved, kTransferChunk);
        const FarAddress at = addressOf(bytes.data() + done.moved);
        DosRegisters registers;
        registers.ax = function(ah);
        registers.bx = static_cast<std::uint16_t>(handle);
        registers.cx = static_cast<std::uint16_t>(asked);
        registers.ds = at.segment;
        registers.dx = at.offset;
        done.error = call(registers);
        if (done.error != kNoError) break;
        done.moved += registers.ax;
        // DOS reports the end of a file or a full disk as a short count without an error, so the
        // caller has to compare `moved` with what it asked for.
        if (registers.ax < asked) break;
    }
    return done;
}

}  // namespace

std::string DosHost::commandTail() const {
    // Pointers here are offsets in the program's segment, and a .COM program's PSP starts that
    // segment, so the field's offset serves as its address.
    const auto* const field = reinterpret_cast<const std::uint8_t*>(kPspTailOffset);
    return commandTailFromPsp(std::span<const std::uint8_t, kPspTailFieldSize>(field, kPspTailFieldSize));
}

ErrorNumber DosHost::openWith(std::uint16_t ax, const std::string& name, FileHandle& handle) {
    DosRegisters registers;
    const ErrorNumber error = callWithName(ax, name, 0, registers);
    handle = error == kNoError ? static_cast<FileHandle>(registers.ax) : kNoFile;
    return error;
}

ErrorNumber DosHost::openExisting(const std::string& name, FileHandle& handle) {
    return openWith(function(kOpen, kReadWriteAccess), name, handle);
}

ErrorNumber DosHost::create(const std::string& name, FileHandle& handle) {
    return openWith(function(kCreate), name, handle);
}

ErrorNumber DosHost::createNew(const std::string& name, FileHandle& handle) {
    const ErrorNumber error = openWith(function(kCreateNew), name, handle);
    // Noted only on success: when the name already exists the call fails, and a later Ctrl-C must
    // not delete that older file.
    if (error == kNoError) {
        temporary_ = name;
        temporaryHandle_ = handle;
    }
    return error;
}

Transfer DosHost::read(FileHandle handle, std::span<std::uint8_t> into) {
    return transfer(kRead, handle, into);
}

Transfer DosHost::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
    return transfer(kWrite, handle, bytes);
}

ErrorNumber DosHost::close(FileHandle handle) {
    DosRegisters registers;
    registers.ax = function(kClose);
    registers.bx = static_cast<std::uint16_t>(handle);
    // Forgotten before the call and whatever its result, so that breakRequested does not close the
    // same handle again.
    if (handle == temporaryHandle_) temporaryHandle_ = kNoFile;
    return call(registers);
}

ErrorNumber DosHost::remove(const std::string& name) {
    DosRegisters registers;
    const ErrorNumber error = callWithName(function(kDelete), name, 0, registers);
    if (temporary_ && *temporary_ == name) temporary_.reset();
    return error;
}

// Both names must lead to an existing file, and DOS must resolve them to one name.
bool DosHost::sameFile(const std::string& first, const std::string& second) {
    std::array<char, 128> resolved[2]{};
    const std::string* names[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        DosRegisters registers;
        // DOS can resolve a name that has no file behind it, so reading the attributes (AL = 0)
        // first proves that the file exists.
        if (callWithName(function(kAttributes), *names[i], 0, registers) != kNoError) return false;
        const AsciizName text = asciizName(*names[i]);
        const FarAddress from = addressOf(text.data());
        const FarAddress to = addressOf(resolved[i].data());
        // The attribute call left its answers in the registers, so the next call starts from a new
        // set.
        registers = DosRegisters{};
        registers.ax = function(kTrueName);
        registers.ds = from.segment;
        registers.si = from.offset;
        registers.es = to.segment;
        registers.di = to.offset;
        if (call(registers) != kNoError) return false;
    }
    return resolved[0] == resolved[1];
}

bool DosHost::consoleIsDevice() const {
    DosRegisters registers;
    registers.ax = function(kDeviceControl, 0);
    registers.bx = kStandardOutput;
    // Bit 7 of the device information in DX is set for a character device and clear for a file,
    // which tells a redirected output from the screen.
    return call(registers) == kNoError && (registers.dx & kIsDevice) != 0;
}

ErrorNumber DosHost::writeConsole(std::span<const std::uint8_t> bytes) {
    const Transfer done = transfer(kWrite, kStandardOutput, bytes);
    if (done.error != kNoError) return done.error;
    // A short write carries no DOS error, so it is turned into one here.
    return done.moved < bytes.size() ? kDiskWriteError : kNoError;
}

std::int32_t DosHost::largestFreeBlock() const {
    DosRegisters registers;
    registers.ax = function(kAllocate);
    registers.bx = 0xFFFF;  // more than there can be: DOS answers with the largest
    // This call is expected to fail, so its error is dropped and only BX matters.
    static_cast<void>(call(registers));
    return bytesOfParagraphs(registers.bx);
}

std::uint8_t* DosHost::allocate(std::size_t size) {
    DosRegisters registers;
    registers.ax = function(kAllocate);
    registers.bx = paragraphsFor(size);
    if (call(registers) != kNoError) return nullptr;
    // The program keeps the first 64 KB of its segment, so a block DOS gives above it has an
    // offset past FFFFh, which the 32-bit pointer can hold.
    return reinterpret_cast<std::uint8_t*>(nearOffset(lumacoil_program_segment, registers.ax));
}

void DosHost::release(std::uint8_t* block, std::size_t) {
    if (block == nullptr) return;
    DosRegisters registers;
    registers.ax = function(kFree);
    // A block from allocate starts on a paragraph, so its address splits into offset 0 and the
    // very segment DOS handed out.
    registers.es = addressOf(block).segment;
    static_cast<void>(call(registers));
}

namespace {

std::uint16_t codeOffset(void (*handler)()) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler));
}

}  // namespace

void DosHost::takeOverBreakHandling() {
    const auto get = [](std::uint8_t vector) {
        DosRegisters registers;
        registers.ax = function(kGetVector, vector);
        static_cast<void>(call(registers));
        return Vector{registers.es, registers.bx};
    };
    const auto set = [](std::uint8_t vector, std::uint16_t segment, std::uint16_t offset) {
        DosRegisters registers;
        registers.ax = function(kSetVector, vector);
        registers.ds = segment;
        registers.dx = offset;
        static_cast<void>(call(registers));
    };
    // Both old vectors are read before either is replaced, and the flag is cleared before the
    // handler that sets it goes in.
    break_ = get(kBreakVector);
    critical_ = get(kCriticalVector);
    lumacoil_break_seen = 0;
    set(kBreakVector, lumacoil_program_segment, codeOffset(lumacoil_break_handler));
    set(kCriticalVector, lumacoil_program_segment, codeOffset(lumacoil_critical_handler));
    vectorsTaken_ = true;
    liveHost = this;
}

void DosHost::restoreBreakHandling() {
    // Makes a second call harmless, as when the run's end and restoreVectorsOfLiveHost both come
    // here.
    if (!vectorsTaken_) return;
    const auto set = [](std::uint8_t vector, Vector to) {
        DosRegisters registers;
        registers.ax = function(kSetVector, vector);
        registers.ds = to.segment;
        registers.dx = to.offset;
        static_cast<void>(call(registers));
    };
    set(kBreakVector, break_);
    set(kCriticalVector, critical_);
    vectorsTaken_ = false;
    liveHost = nullptr;
}

void DosHost::restoreVectorsOfLiveHost() {
    if (liveHost != nullptr) liveHost->restoreBreakHandling();
}

// Ctrl-C was noted by the handler: the temporary file goes before the run ends.
bool DosHost::breakRequested() {
    if (lumacoil_break_seen == 0) return false;
    // The file is closed before it is deleted. The break flag stays set, so later calls also
    // answer true but find nothing left to remove.
    if (temporaryHandle_ != kNoFile) static_cast<void>(close(temporaryHandle_));
    // remove resets temporary_, so it is given a copy of the name and not a reference into the
    // optional.
    if (temporary_) static_cast<void>(remove(std::string(*temporary_)));
    return true;
}

}  // namespace lumacoil::dos
