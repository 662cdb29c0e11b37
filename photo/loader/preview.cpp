#include "photo/loader/preview.hpp"

#include <vips/vips8>

#include <cstring>

namespace lumacoil::photo {

std::vector<std::uint8_t> previewPng(const Frame& shown, std::string& reason) {
    using vips::VImage;
    try {
        const VImage screen = VImage::new_from_memory(const_cast<Rgb*>(shown.pixels.data()), kPixelCount * 3,
                                                      static_cast<int>(kScreenWidth),
                                                      static_cast<int>(kScreenHeight), 3, VIPS_FORMAT_UCHAR);
        const VImage view = screen.resize(
            double(kPreviewWidth) / kScreenWidth,
            VImage::option()->set("vscale", double(kPreviewHeight) / kScreenHeight)->set("kernel", VIPS_KERNEL_NEAREST));
        void* memory = nullptr;
        std::size_t size = 0;
        view.write_to_buffer(".png", &memory, &size);
        std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
        g_free(memory);
        return png;
    } catch (const vips::VError& error) {
        reason = error.what();
        vips_error_clear();
        return {};
    }
}

}  // namespace lumacoil::photo
