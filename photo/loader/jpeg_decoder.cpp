// JPEG through libjpeg-turbo, from memory, shrunk by its DCT where the receiver allows.
//
// libjpeg reports errors by calling a function that must not return: it jumps back to
// decodeJpeg with longjmp. Only C frames (libjpeg's and the two callbacks below, which hold
// nothing to destroy) lie between, so no C++ object is skipped.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;
// Warnings beyond this many (each a damaged segment) mean a damaged file, not a few bad bytes.
constexpr int kMostWarnings = 100;

struct JpegSession {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf escape{};
    WorkCounter scanBlocks{kMostScanBlocks};
    int lastScan = 0;
    int warnings = 0;
    bool truncated = false;
    // Set before jumping out for a limit: TooCostly with this text.
    const char* limit = nullptr;
};

JpegSession& sessionOf(j_common_ptr common) { return *reinterpret_cast<JpegSession*>(common->client_data); }

[[noreturn]] void failed(j_common_ptr common) { std::longjmp(sessionOf(common).escape, 1); }

void warned(j_common_ptr common, int level) {
    JpegSession& session = sessionOf(common);
    if (level >= 0) return;  // trace messages
    if (common->err->msg_code == JWRN_JPEG_EOF) session.truncated = true;
    if (++session.warnings > kMostWarnings || session.truncated) failed(common);
}

// Counts each scan by the blocks it visits, once, when it has begun.
void countScans(j_common_ptr common) {
    JpegSession& session = sessionOf(common);
    const jpeg_decompress_struct& decoder = session.decoder;
    if (decoder.input_scan_number == session.lastScan) return;
    session.lastScan = decoder.input_scan_number;
    if (static_cast<std::uint64_t>(session.lastScan) > kMostScans) {
        session.limit = "more scans than allowed";
        failed(common);
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < decoder.comps_in_scan; ++i) {
        const jpeg_component_info* component = decoder.cur_comp_info[i];
        if (component != nullptr) blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    if (!session.scanBlocks.add(blocks)) {
        session.limit = "its scans visit more blocks than allowed";
        failed(common);
    }
}

PictureInfo infoOf(const jpeg_decompress_struct& decoder) {
    PictureInfo info;
    info.width = static_cast<int>(decoder.image_width);
    info.height = static_cast<int>(decoder.image_height);
    const bool inked = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    info.layout = !inked ? SampleLayout::Rgba : decoder.saw_Adobe_marker ? SampleLayout::InvertedCmyk : SampleLayout::Cmyk;
    for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == kExifMarker && info.orientation == 1) {
            info.orientation = exifOrientation(Bytes(marker->data, marker->data_length));
        }
    }
    return info;
}

DecodeFailure failureOf(const JpegSession& session) {
    if (session.limit != nullptr) return {LoadFailure::TooCostly, session.limit};
    if (session.errors.msg_code == JERR_NO_BACKING_STORE) {
        return {LoadFailure::TooCostly, "it would hold more than " + std::to_string(kMostHeldBytes >> 20) + " MB at once"};
    }
    if (session.truncated) return {LoadFailure::Damaged, "the JPEG data ends early"};
    char text[JMSG_LENGTH_MAX] = {};
    (*session.errors.format_message)(reinterpret_cast<j_common_ptr>(const_cast<jpeg_decompress_struct*>(&session.decoder)), text);
    return {LoadFailure::Damaged, text};
}

// The receiver is told what the header says (read before: jpeg_read_header may jump out).
DecodeFailure readHeader(const JpegSession& session, PictureReceiver& receiver) {
    // jpeg_read_icc_profile only warns about a damaged profile; it never jumps out of here.
    const jpeg_decompress_struct& decoder = session.decoder;
    PictureInfo info = infoOf(decoder);
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    if (jpeg_read_icc_profile(const_cast<jpeg_decompress_struct*>(&decoder), &profile, &profileSize) && profile != nullptr) {
        info.iccProfile.assign(profile, profile + profileSize);
    }
    std::free(profile);
    return receiver.header(info);
}

}  // namespace

DecodeFailure decodeJpeg(Bytes file, PictureReceiver& receiver) {
    JpegSession session;
    jpeg_decompress_struct& decoder = session.decoder;
    decoder.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = [](j_common_ptr common) { failed(common); };
    session.errors.emit_message = warned;
    session.progress.progress_monitor = countScans;
    std::vector<std::uint8_t> row;
    DecodeFailure refusal;
    if (setjmp(session.escape) != 0) {
        DecodeFailure failure = failureOf(session);
        jpeg_destroy_decompress(&decoder);
        return failure;
    }
    jpeg_create_decompress(&decoder);
    decoder.client_data = &session;
    decoder.progress = &session.progress;
    decoder.mem->max_memory_to_use = static_cast<long>(kMostHeldBytes);
    jpeg_mem_src(&decoder, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&decoder, kExifMarker, 0xFFFF);
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    refusal = readHeader(session, receiver);
    if (refusal.failed()) {
        jpeg_destroy_decompress(&decoder);
        return refusal;
    }
    const bool inked = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    decoder.out_color_space = inked ? JCS_CMYK : JCS_EXT_RGBA;
    decoder.scale_num = 1;
    decoder.scale_denom = static_cast<unsigned int>(receiver.shrinkWhileDecoding());
    jpeg_start_decompress(&decoder);
    receiver.begin(static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height));
    row.resize(std::size_t{decoder.output_width} * 4);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&decoder, rows, 1) != 1) break;
        receiver.row(row.data());
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return {};
}

}  // namespace lumacoil::photo
