// The viewer executable, the escape table and the pixel stream written to a DOS file, the way
// pixcom and dibcom write them: every block of the layout is one checked write at its own
// site (segment 0002 of the run-time error report), and the pixel stream goes out through
// unchecked writes whose failure the run's next checked operation finds.
#pragma once

#include <span>

#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "codec/viewer_executable.hpp"
#include "dos/runtime.hpp"

namespace lumacoil {

// Appends to an open file with unchecked block writes: a failed write leaves the pending I/O
// error for the caller's next checked operation, just as a failed item write would, and the
// later writes are still made.
class FileSink final : public ByteSink {
public:
    FileSink(dos::Runtime& run, dos::FileHandle file) : run_(run), file_(file) {}

private:
    void drain(std::span<const std::uint8_t> bytes) override;

    dos::Runtime& run_;
    dos::FileHandle file_;
};

// The executable's blocks as checked writes to `output`, the pixel stream through a FileSink.
class FileExecutableSink final : public ExecutableSink {
public:
    FileExecutableSink(dos::Runtime& run, dos::FileHandle output)
        : run_(run), output_(output), stream_(run, output) {}

    void writeBlock(std::span<const std::uint8_t> bytes, WriteSite site) override;
    ByteSink& pixelStream() override { return stream_; }

private:
    dos::Runtime& run_;
    dos::FileHandle output_;
    FileSink stream_;
};

// Writes the whole file from its start into `output`, which the caller created empty and
// closes afterwards. Every block write is checked; the pixel stream's writes are not, so a
// failure there surfaces at the caller's next checked operation. Step::Ended when the run
// ended on the way (a failed block write, Ctrl-C).
dos::Step writeViewerExecutable(dos::Runtime& run, dos::FileHandle output, bool compressed,
                                const EscapeTable& table, const PackedPalette& packedPalette,
                                PixelSpan pixels);

// Encodes the picture's pixels onto the end of `output`; the writes are unchecked.
void encodePixels(dos::Runtime& run, dos::FileHandle output, PixelSpan pixels,
                  const EscapeTable& table);

// Writes the stored table at the file's end in one unchecked block write of 2N bytes; the
// caller makes it a checked one.
void writeEscapeTable(dos::Runtime& run, dos::FileHandle output, const EscapeTable& table);

}  // namespace lumacoil
