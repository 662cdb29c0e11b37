/*
 * Expands each palette index into a block of 5 x 6 equal pixels, looks up the colour the palette
 * shows for it, and has libvips encode the result as a PNG in memory. An exception from libvips
 * ends in an empty vector and its message in reason.
 */
#include "photo/loader/preview.hpp"

#include <vips/vips8>

#include <span>

namespace lumacoil::photo {

std::vector<std::uint8_t> previewPng(const DacPalette& palette, const Indices& indices, std::string& reason) {
    using vips::VImage;
    const std::vector<std::uint8_t> blocks = drawnInBlocks(PixelSpan(indices.data(), kPixelCount), kPreviewPixel);
    std::vector<Rgb> rgb(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) rgb[i] = palette.shown(blocks[i]);
    try {
        // libvips reads this memory in place, without a copy, so rgb must outlive view.
        const VImage view = VImage::new_from_memory(rgb.data(), rgb.size() * 3,
                                                    static_cast<int>(kScreenWidth) * kPreviewPixel.width,
                                                    static_cast<int>(kScreenHeight) * kPreviewPixel.height, 3,
                                                    VIPS_FORMAT_UCHAR);
        void* memory = nullptr;
        std::size_t size = 0;
        view.write_to_buffer(".png", &memory, &size);
        std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
        // The buffer was allocated through GLib.
        g_free(memory);
        return png;
    } catch (const vips::VError& error) {
        reason = error.what();
        vips_error_clear();
        return {};
    }
}

}  // namespace lumacoil::photo
