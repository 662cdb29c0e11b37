/*
 * Connects the layout writer and the pixel encoder to an open DOS file through two sinks. Layout
 * blocks are written and checked one at a time, while encoded pixels and the escape table go out
 * unchecked and leave an error pending in the run.
 */
#include "core/viewer_executable_file.hpp"

#include "core/stop_sites.hpp"

namespace lumacoil {

void FileSink::drain(std::span<const std::uint8_t> bytes) { run_.writeBlock(file_, bytes); }

void FileExecutableSink::writeBlock(std::span<const std::uint8_t> bytes, WriteSite site) {
    // The check follows each write directly, so a failure is reported at this block's site and not
    // at a later one.
    run_.writeBlock(output_, bytes);
    // After a stop the writer's remaining blocks are skipped by the run itself; the caller
    // learns of the stop from writeViewerExecutable's answer.
    static_cast<void>(run_.check(sites::writerSite(site)));
}

dos::Step writeViewerExecutable(dos::Runtime& run, dos::FileHandle output, bool compressed,
                                const EscapeTable& table, const PackedPalette& packedPalette,
                                PixelSpan pixels) {
    FileExecutableSink sink(run, output);
    writeViewerExecutable(sink, compressed, table, packedPalette, pixels);
    return run.ended() ? dos::Step::Ended : dos::Step::Continue;
}

void encodePixels(dos::Runtime& run, dos::FileHandle output, PixelSpan pixels,
                  const EscapeTable& table) {
    FileSink sink(run, output);
    encodePixels(pixels, table, sink);
}

void writeEscapeTable(dos::Runtime& run, dos::FileHandle output, const EscapeTable& table) {
    const auto stored = storedEscapeTable(table);
    // An entry takes two bytes, so a table of 10 goes out as the first 20 bytes of `stored`.
    run.writeBlock(output, std::span<const std::uint8_t>(stored.data(), 2 * table.size()));
}

}  // namespace lumacoil
