/*
 * Turns a finished ViewerReading into text: a report of several lines, a one-line reason why the
 * file is not as the tools write it, and a one-line decoding result. The functions work from the
 * reading alone and never go back to the file. The report takes its "why" line from the reason
 * function, which in turn falls back on the decoding line for a truncated picture.
 */
#include "codec/viewer_info.hpp"

#include <algorithm>
#include <cstdio>

#include "codec/grouped_number.hpp"

namespace lumacoil {

namespace {

std::string hexByte(unsigned value) {
    // Two digits and the terminating null fit, because the mask keeps the value to one byte.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFU);
    return text;
}

std::string grouped(std::size_t value) { return groupedNumber(value); }

std::string escapeTableLines(const ViewerReading& reading) {
    std::string text = "escape table (colour=code, hex):";
    for (std::size_t i = 0; i < reading.escapeTable.size(); ++i) {
        // Sixteen pairs to a row, so a full table of 128 entries takes eight rows.
        text += (i % 16 == 0 ? "\n  " : " ");
        text += hexByte(reading.escapeTable[i].colour) + "=" + hexByte(reading.escapeTable[i].escapeCode);
    }
    return text + "\n";
}

std::string paletteLines(const ViewerReading& reading) {
    std::string text = "palette (6-bit red green blue, hex, colours 0 to 255):";
    for (std::size_t colour = 0; colour < 256; ++colour) {
        // Each row opens with the hex number of its first colour, so the row for colours 16 to 23
        // starts with "10:". The other colours get one extra space, which together with the space
        // before each component sets them two apart.
        text += colour % 8 == 0 ? "\n  " + hexByte(static_cast<unsigned>(colour)) + ":" : " ";
        // Components lie three to a colour: colour 9 is read from 27, 28 and 29.
        for (std::size_t c = 0; c < 3; ++c) text += " " + hexByte(reading.palette[colour * 3 + c]);
    }
    return text + "\n";
}

// The offsets of differing code and layout bytes, a bounded list whatever the file holds.
std::string differingLine(const ViewerReading& reading) {
    // With 20 differing bytes, 16 offsets are listed and the line ends in "and 4 more".
    constexpr std::size_t kListed = 16;
    const auto& offsets = reading.differingOffsets;
    if (offsets.empty()) return "code and layout: all as the project writes them\n";
    std::string text = "code and layout: " + grouped(offsets.size()) +
                       (offsets.size() == 1 ? " byte differs" : " bytes differ") +
                       " from what the project writes, at offset" + (offsets.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < std::min(offsets.size(), kListed); ++i)
        text += " " + std::to_string(offsets[i]);
    if (offsets.size() > kListed) text += " and " + grouped(offsets.size() - kListed) + " more";
    return text + "\n";
}

// A credit cut short by the end of the file also counts as differing, and what there is of it is
// quoted. The reader has already replaced unprintable bytes with '?', so the quoted text cannot
// break the line.
std::string creditLine(const ViewerReading& reading) {
    if (reading.creditIsOurs) return "credit: this project's\n";
    return "credit: \"" + reading.credit + "\" (differs from this project's; the viewer never reads it)\n";
}

// The part of the file an offset lies in, as the format names them.
std::string partAt(const ViewerReading& reading, std::size_t at) {
    const bool compressed = reading.variant == ViewerVariant::Compressed;
    const std::size_t signature = compressed ? kCompressedSignatureOffset : kUncompressedSignatureOffset;
    const std::size_t palette = compressed ? kCompressedPaletteOffset : kUncompressedPaletteOffset;
    // The tests go up through the file, so each needs only the upper bound of its part.
    if (at < signature) return "the code";
    if (at < palette) return "the signature";
    if (at < palette + kPackedPaletteSize) return "the palette";
    if (!compressed) return "the pixels";
    // With three entries the table covers 856 to 861, and offset 862 is already in the pixel
    // stream.
    return at < kEscapeTableOffset + 2 * reading.escapeCount ? "the escape table" : "the pixel stream";
}

std::string pixelStreamLine(const ViewerReading& reading) {
    // The pixels the stream really gives: a stream cut short gives fewer than 64,000.
    char ratio[32];
    // An empty stream would divide by zero, so it is shown as 0.00. As an example, 64,000 pixels
    // from 16,000 bytes give 4.00.
    std::snprintf(ratio, sizeof ratio, "%.2f",
                  reading.streamLength == 0 ? 0.0
                                            : static_cast<double>(reading.pixelsDecoded) /
                                                  static_cast<double>(reading.streamLength));
    return "pixel stream: " + grouped(reading.streamLength) + " bytes for " +
           grouped(reading.pixelsDecoded) + " pixels (" + ratio + " : 1)\n";
}

}  // namespace

std::string describeDecoding(const ViewerReading& reading) {
    switch (reading.decoding) {
        case PictureDecoding::Complete:
            return "64,000 pixels, and the data ends with them";
        case PictureDecoding::TrailingBytes:
            return "64,000 pixels, followed by bytes the viewer never reads";
        case PictureDecoding::Overrun:
            return "64,000 pixels, the last run going on past the screen's end";
        case PictureDecoding::Truncated:
            return "only " + grouped(reading.pixelsDecoded) +
                   " pixels before the file ends: the file is truncated";
        // The reading stays in this state when the palette or the escape table could not be read,
        // since the reader stops there.
        case PictureDecoding::NotDecoded:
            break;
    }
    return "not decoded";
}

// The order of the tests matters: the first that applies is the answer, and the later ones rest on
// results that exist only if the reader got that far. A field problem ends the reading early, so
// it comes first.
std::string whyNotAsWritten(const ViewerReading& reading) {
    if (!reading.fieldProblem.empty()) return reading.fieldProblem;
    // The reader collects these offsets in ascending order, so the front one is the lowest. The
    // two patched words and the credit sentence are never among them.
    if (const auto& offsets = reading.differingOffsets; !offsets.empty())
        return grouped(offsets.size()) +
               (offsets.size() == 1 ? " byte of its code and layout differs"
                                    : " bytes of its code and layout differ") +
               " from what the tools write, the first at offset " +
               std::to_string(offsets.front()) + ", in " + partAt(reading, offsets.front());
    // A truncated picture is not compared with a rewrite, so it has to be reported before the
    // tests that use that comparison.
    if (reading.decoding == PictureDecoding::Truncated) return describeDecoding(reading);
    // An overrunning stream is compared with a rewrite too; testing for it here gives the specific
    // cause instead of a bare offset.
    if (reading.decoding == PictureDecoding::Overrun)
        return "its last run goes on past the screen's end, which the tools never write";
    if (const auto at = reading.firstDifferenceFromRewrite) {
        // A difference at the file's own size means that every byte present matched, the credit
        // aside, and the rewritten file is longer. No part is named, as no byte lies at that
        // offset.
        if (*at == reading.fileSize)
            return "it ends at offset " + grouped(*at) +
                   ", before what the tools write for its picture does";
        return "the tools write its picture differently, from offset " + grouped(*at) + ", in " +
               partAt(reading, *at);
    }
    // The reader sets this count only when the whole rewritten file matched, so the extra bytes
    // are the sole difference left.
    if (reading.bytesAfterPicture != 0)
        return grouped(reading.bytesAfterPicture) +
               (reading.bytesAfterPicture == 1 ? " byte follows" : " bytes follow") +
               " its picture, which the tools never write";
    return {};
}

std::string describeViewer(const std::string& name, const ViewerReading& reading) {
    const bool compressed = reading.variant == ViewerVariant::Compressed;
    const bool viewer = reading.asWritten();
    // The first line is the verdict: a file that is not a viewer as the tools write one (a
    // few bytes of code, a cut or spoilt viewer) is not called one. Its report is a few lines
    // of what could be read and why it is not one; a viewer's has its table and palette too.
    const std::string variant = std::string(compressed ? "compressed" : "uncompressed (/D)") + " variant";
    std::string text = name + ": " +
                       (viewer ? "viewer executable, " + variant
                               : "not a viewer executable as the tools write one (read as the " +
                                     variant + ")") +
                       ", " + grouped(reading.fileSize) + " bytes\n";
    if (!viewer) text += "why: " + whyNotAsWritten(reading) + "\n";
    // The reader sets the count only once N and 2N agree. A file that ends inside its table
    // therefore still gets these lines, though its stream was never decoded.
    if (compressed && reading.escapeCount != 0) {
        text += "escape codes: " + std::to_string(reading.escapeCount) + "\n";
        if (viewer) text += escapeTableLines(reading);
        text += pixelStreamLine(reading);
    }
    text += "picture: " + describeDecoding(reading) + "\n";
    // Colours are counted over the pixels actually decoded, so a truncated picture gives the
    // number for its drawn part.
    if (reading.decoding != PictureDecoding::NotDecoded)
        text += "colours used: " + std::to_string(reading.coloursUsed) + "\n";
    if (viewer) {
        text += paletteLines(reading);
        text += "signature: \"" + reading.signatureText + "\"\n";
    }
    // Printed for viewers as well, where it confirms that no code or layout byte differs.
    text += differingLine(reading);
    if (!reading.credit.empty()) text += creditLine(reading);  // none in a file cut before it
    return text;
}

}  // namespace lumacoil
