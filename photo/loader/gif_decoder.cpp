// GIF through giflib, from memory: the first frame, on a transparent canvas of the picture's
// size. Only records up to the first frame are read, so a file of many frames costs no more.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

// The read position giflib's callback works from; at starts at 0 and stays at or below
// file.size().
struct GifInput {
    Bytes file;
    std::size_t at = 0;
};

// giflib calls this for each piece of input, through the UserData given to DGifOpen. A request
// past the end is cut short: with 3 bytes left and 10 asked for, 3 are copied and 3 returned, and
// giflib takes the short count as a failed read.
int readBytes(GifFileType* gif, GifByteType* to, int size) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    // A negative size counts as 0, as it would turn into a huge std::size_t; the subtraction
    // cannot wrap because at never passes the end.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(size, 0)), input->file.size() - input->at);
    std::memcpy(to, input->file.data() + input->at, count);
    input->at += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// GifErrorString gives null for a code it does not know, such as 0 when the file ended in order
// but held no image, hence the fixed text.
DecodeFailure damaged(const GifFileType* gif) {
    const char* text = GifErrorString(gif != nullptr ? gif->Error : D_GIF_ERR_READ_FAILED);
    return {LoadFailure::Damaged, text != nullptr ? text : "a damaged GIF"};
}

// The first frame's colour indices, row by row (in order, however the file interlaces them).
bool readFrame(GifFileType* gif, std::vector<std::uint8_t>& indices) {
    const GifImageDesc& frame = gif->Image;
    const auto width = static_cast<std::size_t>(frame.Width);
    indices.assign(width * static_cast<std::size_t>(frame.Height), 0);
    std::vector<int> order;
    if (frame.Interlace) {
        // The four interlace passes: a frame 10 rows high is stored as rows 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9.
        constexpr int kStart[] = {0, 4, 2, 1};
        constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) order.push_back(y);
        }
    } else {
        for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
        // giflib hands out lines in file order only, so y decides where each one lands.
        if (DGifGetLine(gif, indices.data() + width * static_cast<std::size_t>(y), frame.Width) != GIF_OK) return false;
    }
    return true;
}

// Reads records up to the first frame's description; the transparent index, or -1.
bool findFirstFrame(GifFileType* gif, int& transparent) {
    transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return false;
        // This fills gif->Image, which readFrame and emitCanvas rely on, and leaves the file at
        // the frame's pixel data.
        if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
        if (record == TERMINATE_RECORD_TYPE) return false;
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
        // block[0] is the length of the data that starts at block + 1. If several such extensions
        // precede the frame, the last readable one counts.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        // The remaining sub-blocks must be read through, up to the null block that ends them, or
        // the next record type would be read from the middle of an extension.
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
        }
    }
}

void emitCanvas(const GifFileType* gif, const std::vector<std::uint8_t>& indices, int transparent, int width, int height,
                PictureReceiver& receiver) {
    const GifImageDesc& frame = gif->Image;
    // The frame's own palette goes before the screen's; with neither, every pixel stays
    // transparent.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    std::vector<std::uint8_t> row(std::size_t{4} * static_cast<std::size_t>(width));
    receiver.begin(width, height);
    for (int y = 0; y < height; ++y) {
        // Cleared for each row, since pixels skipped below must not keep the colour of the row
        // above.
        std::fill(row.begin(), row.end(), 0);
        const int fy = y - frame.Top;
        // Rows above or below the frame skip this loop and go out empty. With Left 3 and Width 4
        // on a canvas 10 wide, x runs from 3 to 6 and reads indices 0 to 3 of the frame's row.
        for (int x = std::max(0, frame.Left); fy >= 0 && fy < frame.Height && x < std::min(width, frame.Left + frame.Width); ++x) {
            const std::uint8_t index =
                indices[static_cast<std::size_t>(fy) * static_cast<std::size_t>(frame.Width) + static_cast<std::size_t>(x - frame.Left)];
            // A transparent of -1 matches no index, as an index is 0 to 255.
            if (index == transparent || colours == nullptr || index >= colours->ColorCount) continue;
            const GifColorType& colour = colours->Colors[index];
            std::uint8_t* pixel = row.data() + 4 * static_cast<std::size_t>(x);
            pixel[0] = colour.Red;
            pixel[1] = colour.Green;
            pixel[2] = colour.Blue;
            pixel[3] = 255;
        }
        receiver.row(row.data());
    }
}

}  // namespace

DecodeFailure decodeGif(Bytes file, PictureReceiver& receiver) {
    // Must outlive gif, which keeps a pointer to it.
    GifInput input{file, 0};
    int error = 0;
    const GifFile gif(DGifOpen(&input, readBytes, &error));
    // Without a handle there is no gif->Error, so the code comes from error.
    if (!gif) return {LoadFailure::Damaged, GifErrorString(error) != nullptr ? GifErrorString(error) : "a damaged GIF"};
    int transparent = NO_TRANSPARENT_COLOR;
    if (!findFirstFrame(gif.get(), transparent)) return damaged(gif.get());
    const GifImageDesc& frame = gif->Image;
    // The picture is the logical screen, grown to hold the frame where the frame lies outside
    // it, so that the pixel limit bounds the frame too.
    const int width = std::max(gif->SWidth, frame.Left + frame.Width);
    // A screen 100 high with a 20 high frame at Top 90 gives 110.
    const int height = std::max(gif->SHeight, frame.Top + frame.Height);
    PictureInfo info;
    info.width = width;
    info.height = height;
    // Canvas the frame leaves uncovered is transparent too, even when no index is.
    info.hasAlpha = transparent != NO_TRANSPARENT_COLOR || frame.Left > 0 || frame.Top > 0 ||
                    frame.Left + frame.Width < width || frame.Top + frame.Height < height;
    if (DecodeFailure refusal = receiver.header(info); refusal.failed()) return refusal;
    // Multiplied in 64 bits: sides go up to 65535, whose square does not fit an int.
    const std::uint64_t held = static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height);
    if (DecodeFailure refusal = heldTooMuch(held, "a frame"); refusal.failed()) return refusal;
    std::vector<std::uint8_t> indices;
    // The whole frame is decoded before begin is called, so a file cut short gives the receiver no
    // rows.
    if (!readFrame(gif.get(), indices)) return damaged(gif.get());
    emitCanvas(gif.get(), indices, transparent, width, height, receiver);
    return {};
}

}  // namespace lumacoil::photo
