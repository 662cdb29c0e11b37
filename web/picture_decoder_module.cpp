// A module of one picture format's decoder, loaded by the page when a picture of that format
// comes: it decodes the file and hands each step to the page's script (Module.receiver, see
// web/page/decoders.js),
// which passes it on to the core module's frame reader (lc_frame_header, lc_frame_row, ...).
// The frame is made there, by imgcom's frame reader, from the rows imgcom's decoder gives;
// the decoders' libraries stay out of the core module, each loaded only for its format.
//
// LUMACOIL_DECODE names the format's decoder (decodePng, decodeTiff, ...): the build makes one
// module for each.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "photo/loader/picture_decoder.hpp"
#include "web/module_interface.hpp"

// The receiver's steps, as the page's script takes them; a header's answer is the failure the
// frame reader gave (0 for none: its words stay with the core module).
// clang-format off
EM_JS(int, lumacoil_receive_header, (int width, int height, int hasAlpha, int premultiplied, int layout,
                                     int orientation, const std::uint8_t* profile, std::size_t profileSize), {
  return Module['receiver'].header(width, height, hasAlpha, premultiplied, layout, orientation, profile, profileSize);
});
EM_JS(int, lumacoil_receive_shrink, (), { return Module['receiver'].shrink(); });
EM_JS(void, lumacoil_receive_begin, (int width, int height), { Module['receiver'].begin(width, height); });
EM_JS(void, lumacoil_receive_row, (const std::uint8_t* samples, std::size_t size), {
  Module['receiver'].row(samples, size);
});
// clang-format on

namespace lumacoil::web {

namespace {

class ForwardingReceiver final : public photo::PictureReceiver {
public:
    [[nodiscard]] photo::DecodeFailure header(const photo::PictureInfo& info) override {
        const int failure = lumacoil_receive_header(info.width, info.height, info.hasAlpha ? 1 : 0,
                                                    info.premultiplied ? 1 : 0, static_cast<int>(info.layout),
                                                    info.orientation, info.iccProfile.data(), info.iccProfile.size());
        return {static_cast<photo::LoadFailure>(failure), {}};
    }
    int shrinkWhileDecoding() const override { return lumacoil_receive_shrink(); }
    void begin(int width, int height) override {
        rowBytes_ = std::size_t{4} * static_cast<std::size_t>(width);
        lumacoil_receive_begin(width, height);
    }
    void row(const std::uint8_t* samples) override { lumacoil_receive_row(samples, rowBytes_); }

private:
    std::size_t rowBytes_ = 0;
};

std::string lastReason;

}  // namespace

}  // namespace lumacoil::web

extern "C" {

// Decodes the file into Module.receiver. Returns the photo::LoadFailure, 0 when every row was
// given; the decoder's words for a failure of its own are lc_decode_reason's.
EMSCRIPTEN_KEEPALIVE int lc_decode(const std::uint8_t* file, std::size_t size) {
    lumacoil::web::ForwardingReceiver receiver;
    const lumacoil::photo::DecodeFailure failure = lumacoil::photo::LUMACOIL_DECODE(std::span(file, size), receiver);
    lumacoil::web::lastReason = failure.reason;
    return static_cast<int>(failure.failure);
}

EMSCRIPTEN_KEEPALIVE const char* lc_decode_reason() { return lumacoil::web::lastReason.c_str(); }

}  // extern "C"

namespace {

const lumacoil::web::CallDeclaration kCalls[] = {LUMACOIL_CALL(lc_decode), LUMACOIL_CALL(lc_decode_reason)};

}  // namespace

// The module's interface (module_interface.hpp): its two calls, no outputs and no records.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lc_interface() {
    static const std::string json = lumacoil::web::interfaceJson(kCalls, {}, {});
    return json.c_str();
}
