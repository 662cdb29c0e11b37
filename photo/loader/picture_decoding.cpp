// A file's bytes through the decoder of its format into the frame: the tools' build links
// every decoder here. The browser page builds each decoder as a module of its own, loaded when
// a picture of its format comes, and hands the frame reader the rows itself.
#include <string>

#include "photo/loader/frame_reader.hpp"
#include "photo/loader/picture_loader.hpp"

namespace lumacoil::photo {

DecodeFailure decodePicture(PictureFormat format, Bytes file, PictureReceiver& receiver) {
    switch (format) {
        case PictureFormat::Png: return decodePng(file, receiver);
        case PictureFormat::Jpeg: return decodeJpeg(file, receiver);
        case PictureFormat::Gif: return decodeGif(file, receiver);
        case PictureFormat::WebP: return decodeWebP(file, receiver);
        case PictureFormat::Tiff: return decodeTiff(file, receiver);
        case PictureFormat::Bmp: return decodeBmp(file, receiver);
        case PictureFormat::Other:
        case PictureFormat::Unknown: break;
    }
    return {LoadFailure::NotAPicture, "no known format"};
}

LoadedFrame frameFromBytes(Bytes file, const FrameSettings& settings) {
    std::string name;
    const PictureFormat format = pictureFormat(file, name);
    if (format == PictureFormat::Unknown) return failedFrame({LoadFailure::NotAPicture, "no known format"});
    if (format == PictureFormat::Other) return failedFrame({LoadFailure::NotSupported, name});
    FrameReader reader(settings);
    if (DecodeFailure failure = decodePicture(format, file, reader); failure.failed()) return failedFrame(std::move(failure));
    return reader.finish();
}

}  // namespace lumacoil::photo
