// JPEG through libjpeg-turbo, from memory, shrunk by its DCT where the receiver allows.
//
// libjpeg reports errors by calling a function that must not return: it jumps back with
// longjmp to `caught`, which runs each step of the work. Only C frames (libjpeg's, the steps'
// and the callbacks below, which hold nothing to destroy) lie between.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>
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
    Bytes file;
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    int shrink = 1;
    JSAMPLE* row = nullptr;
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

// Runs one step of libjpeg's work with its errors caught: false when libjpeg jumped out. The
// step holds no C++ object of its own, so the jump skips nothing to destroy.
bool caught(JpegSession& session, void (*step)(JpegSession&)) {
    if (setjmp(session.escape) != 0) return false;
    step(session);
    return true;
}

void startReading(JpegSession& session) {
    jpeg_decompress_struct& decoder = session.decoder;
    jpeg_create_decompress(&decoder);
    decoder.client_data = &session;
    decoder.progress = &session.progress;
    decoder.mem->max_memory_to_use = static_cast<long>(kMostHeldBytes);
    jpeg_mem_src(&decoder, session.file.data(), static_cast<unsigned long>(session.file.size()));
    jpeg_save_markers(&decoder, kExifMarker, 0xFFFF);
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder, TRUE);
    if (!jpeg_read_icc_profile(&decoder, &session.profile, &session.profileSize)) session.profile = nullptr;
}

void startDecoding(JpegSession& session) {
    jpeg_decompress_struct& decoder = session.decoder;
    const bool inked = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    decoder.out_color_space = inked ? JCS_CMYK : JCS_EXT_RGBA;
    decoder.scale_num = 1;
    decoder.scale_denom = static_cast<unsigned int>(session.shrink);
    jpeg_start_decompress(&decoder);
}

void readRow(JpegSession& session) {
    JSAMPROW rows[1] = {session.row};
    if (jpeg_read_scanlines(&session.decoder, rows, 1) != 1) session.truncated = true;
}

void finishDecoding(JpegSession& session) { jpeg_finish_decompress(&session.decoder); }

// Decodes the rows into the receiver; false when libjpeg failed.
bool decodeRows(JpegSession& session, PictureReceiver& receiver) {
    jpeg_decompress_struct& decoder = session.decoder;
    session.shrink = receiver.shrinkWhileDecoding();
    if (!caught(session, startDecoding)) return false;
    receiver.begin(static_cast<int>(decoder.output_width), static_cast<int>(decoder.output_height));
    std::vector<std::uint8_t> row(std::size_t{decoder.output_width} * 4);
    session.row = row.data();
    while (decoder.output_scanline < decoder.output_height) {
        if (!caught(session, readRow) || session.truncated) return false;
        receiver.row(row.data());
    }
    return caught(session, finishDecoding);
}

}  // namespace

DecodeFailure decodeJpeg(Bytes file, PictureReceiver& receiver) {
    JpegSession session;
    session.file = file;
    jpeg_decompress_struct& decoder = session.decoder;
    decoder.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = [](j_common_ptr common) { failed(common); };
    session.errors.emit_message = warned;
    session.progress.progress_monitor = countScans;
    DecodeFailure outcome;
    if (!caught(session, startReading)) {
        outcome = failureOf(session);
    } else {
        PictureInfo info = infoOf(decoder);
        if (session.profile != nullptr) info.iccProfile.assign(session.profile, session.profile + session.profileSize);
        outcome = receiver.header(info);
        if (!outcome.failed() && !decodeRows(session, receiver)) outcome = failureOf(session);
    }
    std::free(session.profile);
    jpeg_destroy_decompress(&decoder);
    return outcome;
}

}  // namespace lumacoil::photo
