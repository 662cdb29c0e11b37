#include "codec/viewer_info.hpp"

#include <cstdio>

#include "codec/grouped_number.hpp"

namespace lumacoil {

namespace {

std::string hexByte(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFU);
    return text;
}

std::string grouped(std::size_t value) { return groupedNumber(value); }

std::string escapeTableLines(const ViewerReading& reading) {
    std::string text = "escape table (colour=code, hex):";
    for (std::size_t i = 0; i < reading.escapeTable.size(); ++i) {
        text += (i % 16 == 0 ? "\n  " : " ");
        text += hexByte(reading.escapeTable[i].colour) + "=" + hexByte(reading.escapeTable[i].escapeCode);
    }
    return text + "\n";
}

std::string paletteLines(const ViewerReading& reading) {
    std::string text = "palette (6-bit red green blue, hex, colours 0 to 255):";
    for (std::size_t colour = 0; colour < 256; ++colour) {
        text += colour % 8 == 0 ? "\n  " + hexByte(static_cast<unsigned>(colour)) + ":" : " ";
        for (std::size_t c = 0; c < 3; ++c) text += " " + hexByte(reading.palette[colour * 3 + c]);
    }
    return text + "\n";
}

std::string differingLines(const ViewerReading& reading) {
    if (reading.differingOffsets.empty())
        return "fixed bytes: all as the project writes them\n";
    std::string text = "fixed bytes: " + grouped(reading.differingOffsets.size()) +
                       " differ from what the project writes, at offsets:";
    for (std::size_t i = 0; i < reading.differingOffsets.size(); ++i)
        text += (i % 16 == 0 ? "\n  " : " ") + std::to_string(reading.differingOffsets[i]);
    return text + "\n";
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
        case PictureDecoding::NotDecoded:
            break;
    }
    return "not decoded";
}

std::string describeViewer(const std::string& name, const ViewerReading& reading) {
    const bool compressed = reading.variant == ViewerVariant::Compressed;
    // The first line is the verdict: a file that is not a viewer as the tools write one (a
    // few bytes of code, a cut or spoilt viewer) is not called one; the lines below say why.
    const std::string variant = std::string(compressed ? "compressed" : "uncompressed (/D)") + " variant";
    std::string text = name + ": " +
                       (reading.asWritten()
                            ? "viewer executable, " + variant
                            : "not a viewer executable as the tools write one (read as the " +
                                  variant + ")") +
                       ", " + grouped(reading.fileSize) + " bytes\n";
    if (!reading.fieldProblem.empty()) text += "fields: " + reading.fieldProblem + "\n";
    if (compressed && reading.escapeCount != 0) {
        text += "escape codes: " + std::to_string(reading.escapeCount) + "\n";
        text += escapeTableLines(reading);
        // The pixels the stream really gives: a stream cut short gives fewer than 64,000.
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      reading.streamLength == 0
                          ? 0.0
                          : static_cast<double>(reading.pixelsDecoded) /
                                static_cast<double>(reading.streamLength));
        text += "pixel stream: " + grouped(reading.streamLength) + " bytes for " +
                grouped(reading.pixelsDecoded) + " pixels (" + ratio + " : 1)\n";
    }
    text += "picture: " + describeDecoding(reading) + "\n";
    if (reading.decoding != PictureDecoding::NotDecoded)
        text += "colours used: " + std::to_string(reading.coloursUsed) + "\n";
    if (reading.fieldProblem.find("palette") == std::string::npos) text += paletteLines(reading);
    text += "signature: \"" + reading.signatureText + "\"\n";
    text += differingLines(reading);
    return text;
}

}  // namespace lumacoil
