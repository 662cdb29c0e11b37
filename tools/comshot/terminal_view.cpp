/*
 * Turns an indexed 8-bit screen and its palette into one string of terminal output. The terminal's
 * size gives the room, the environment gives what it can show, and libchafa does the scaling and
 * drawing between them. The configuration is filled in before the canvas is made, the pixels are
 * drawn into the canvas, and only then is it printed. Nothing is kept between calls.
 */
#include "tools/comshot/terminal_view.hpp"

#include <chafa.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "pc/screen_image.hpp"

namespace lumacoil::comshot {

namespace {

// A terminal cell is about twice as tall as it is wide.
constexpr gfloat kCellAspect = 0.5F;

// What the terminal can show, from the sequences its entry in chafa's database knows.
void chooseDrawing(ChafaTermInfo* terminal, ChafaCanvasConfig* config) {
    ChafaPixelMode pixels = CHAFA_PIXEL_MODE_SYMBOLS;
    // The order is the preference: a terminal with both picture protocols gets kitty, and symbols
    // remain when it has neither.
    if (chafa_term_info_have_seq(terminal, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        pixels = CHAFA_PIXEL_MODE_KITTY;
    else if (chafa_term_info_have_seq(terminal, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        pixels = CHAFA_PIXEL_MODE_SIXELS;
    chafa_canvas_config_set_pixel_mode(config, pixels);
    const bool direct = chafa_term_info_have_seq(terminal, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT);
    chafa_canvas_config_set_canvas_mode(
        config, direct ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_256);
}

// Each screen byte picks a three-byte palette entry: value 5 reads dac[15] to dac[17], and 255
// reads up to dac[767], so the palette must cover all 256 values.
std::vector<std::uint8_t> rgbaPixels(std::span<const std::uint8_t, pc::kScreenBytes> screen,
                                     std::span<const std::uint8_t, pc::kDacBytes> dac) {
    std::vector<std::uint8_t> rgba(pc::kScreenBytes * 4);
    for (std::size_t i = 0; i < pc::kScreenBytes; ++i) {
        const std::size_t colour = std::size_t{screen[i]} * 3;
        for (std::size_t c = 0; c < 3; ++c) rgba[i * 4 + c] = widenDacValue(dac[colour + c]);
        // Fully opaque, as chafa would treat a lower alpha as transparency.
        rgba[i * 4 + 3] = 0xFF;
    }
    return rgba;
}

}  // namespace

TerminalSize terminalSize() {
    winsize window{};
    // The call can succeed and still report zero columns or rows; the defaults of TerminalSize
    // then apply too.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0)
        return {window.ws_col, window.ws_row};
    return {};
}

std::string drawForTerminal(std::span<const std::uint8_t, pc::kScreenBytes> screen,
                            std::span<const std::uint8_t, pc::kDacBytes> dac, TerminalSize size,
                            bool monitorAspect) {
    gchar** environment = g_get_environ();
    ChafaTermInfo* terminal = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    g_strfreev(environment);

    // The room left for the picture: the whole width, and all rows but the one of the report.
    gint width = std::max(1, size.columns);
    // A one-row terminal would leave 0 rows, hence the minimum of 1.
    gint height = std::max(1, size.rows - 1);
    // Only the shape changes here, not the pixels passed on. In 80 x 24, the 23 rows left allow
    // about 61 columns at 320 x 240, as 23 * (320 / 240) / 0.5 is 61.3.
    const gint shownHeight = monitorAspect ? 240 : static_cast<gint>(pc::kScreenHeight);
    chafa_calc_canvas_geometry(static_cast<gint>(pc::kScreenWidth), shownHeight, &width, &height,
                               kCellAspect, TRUE, FALSE);

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width, height);
    chafa_canvas_config_set_cell_geometry(config, 10, 20);
    chooseDrawing(terminal, config);
    // Block and half-block symbols: sharp edges, as the screen's pixels have.
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK |
                                                                        CHAFA_SYMBOL_TAG_SPACE));
    chafa_canvas_config_set_symbol_map(config, symbols);
    // The canvas takes its own copy of the configuration, so later changes to it would have no
    // effect.
    ChafaCanvas* canvas = chafa_canvas_new(config);
    const std::vector<std::uint8_t> rgba = rgbaPixels(screen, dac);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(),
                                 static_cast<gint>(pc::kScreenWidth),
                                 static_cast<gint>(pc::kScreenHeight),
                                 static_cast<gint>(pc::kScreenWidth * 4));
    GString* drawn = chafa_canvas_print(canvas, terminal);
    std::string text(drawn->str, drawn->len);
    g_string_free(drawn, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    chafa_term_info_unref(terminal);
    // The reset keeps the picture's last colours from running into the text printed next.
    return text + "\x1b[0m\n";
}

}  // namespace lumacoil::comshot
