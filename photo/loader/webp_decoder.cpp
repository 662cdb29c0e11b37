// WebP through libwebp, from memory: the first frame of an animation. libwebp decodes a
// picture whole, so that is what it holds (limited like the other decoders' buffers); it
// starts no thread unless asked to.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>
#include <vector>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

// Lets the unique_ptr free the demuxer on every early return below.
struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Copies out the first chunk of that name, or gives an empty vector when the file has none. The
// copy is taken before the iterator is released, so the caller need not keep it.
std::vector<std::uint8_t> chunk(WebPDemuxer* demux, const char* name) {
    WebPChunkIterator found{};
    std::vector<std::uint8_t> bytes;
    if (WebPDemuxGetChunk(demux, name, 1, &found) != 0) {
        bytes.assign(found.chunk.bytes, found.chunk.bytes + found.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&found);
    return bytes;
}

}  // namespace

DecodeFailure decodeWebP(Bytes file, PictureReceiver& receiver) {
    // This only points at the caller's bytes, and the demuxer reads them in place, so the file
    // must stay in memory until the decoding is done.
    const WebPData data{file.data(), file.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) return {LoadFailure::Damaged, "a damaged WebP"};
    WebPIterator frame{};
    if (WebPDemuxGetFrame(demux.get(), 1, &frame) == 0) return {LoadFailure::Damaged, "a WebP without a frame"};
    // The fragment lies in the file's own bytes, not in the iterator, so this view outlasts the
    // release below.
    const Bytes bitstream(frame.fragment.bytes, frame.fragment.size);
    PictureInfo info;
    info.width = frame.width;
    info.height = frame.height;
    info.hasAlpha = frame.has_alpha != 0;
    WebPDemuxReleaseIterator(&frame);
    info.iccProfile = chunk(demux.get(), "ICCP");
    const std::vector<std::uint8_t> exif = chunk(demux.get(), "EXIF");
    if (!exif.empty()) info.orientation = exifOrientation(exif);
    // The receiver sees the size first and can refuse it before any memory is taken for the
    // pixels.
    if (DecodeFailure refusal = receiver.header(info); refusal.failed()) return refusal;
    // Widened before multiplying, so a large picture cannot overflow an int: 4000 by 3000 gives
    // 48,000,000 bytes.
    const std::uint64_t whole = 4 * static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height);
    if (DecodeFailure refusal = heldTooMuch(whole, "a WebP picture"); refusal.failed()) return refusal;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(whole));
    const std::size_t stride = 4 * static_cast<std::size_t>(info.width);
    if (WebPDecodeRGBAInto(bitstream.data(), bitstream.size(), pixels.data(), pixels.size(), static_cast<int>(stride)) ==
        nullptr) {
        return {LoadFailure::Damaged, "a damaged WebP"};
    }
    // Reached only after the whole picture has decoded, so a damaged one never hands over a row.
    receiver.begin(info.width, info.height);
    for (int y = 0; y < info.height; ++y) receiver.row(pixels.data() + stride * static_cast<std::size_t>(y));
    return {};
}

}  // namespace lumacoil::photo
