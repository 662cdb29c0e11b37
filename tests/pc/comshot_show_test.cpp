// comshot --show in a real terminal: tmux runs it in a pane of known size, and the pane's
// capture, escape sequences included, must show the picture's colours where they belong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/programs.hpp"
#include "tests/support/temp_dir.hpp"

namespace lumacoil::pc {
namespace {

using lumacoil::testing::TempDir;
using lumacoil::testing::writeBytes;

struct Rgb {
    int r = -1, g = -1, b = -1;  // -1: the terminal's default colour
};

// The 256-colour palette of xterm, for captures that name colours by index.
Rgb indexedColour(int index) {
    static const int basic[16][3] = {{0, 0, 0},     {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                     {0, 0, 238},   {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                     {127, 127, 127}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                     {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (index < 16) return {basic[index][0], basic[index][1], basic[index][2]};
    if (index >= 232) {
        const int grey = 8 + (index - 232) * 10;
        return {grey, grey, grey};
    }
    const int cube = index - 16;
    auto level = [](int step) { return step == 0 ? 0 : 55 + step * 40; };
    return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
}

struct Cell {
    Rgb fg, bg;
    bool reverse = false;
    bool blank = true;  // a space: only the background shows
};

// One captured line as cells: SGR sequences set the colours of the characters after them.
std::vector<Cell> parseLine(const std::string& line) {
    std::vector<Cell> cells;
    Cell pen;
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == '\x1b' && at + 1 < line.size() && line[at + 1] == '[') {
            const std::size_t end = line.find('m', at);
            if (end == std::string::npos) break;
            std::vector<int> codes;
            std::string number;
            for (std::size_t i = at + 2; i <= end; ++i) {
                if (line[i] == ';' || line[i] == ':' || line[i] == 'm') {
                    codes.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                } else {
                    number += line[i];
                }
            }
            for (std::size_t i = 0; i < codes.size(); ++i) {
                const int code = codes[i];
                if (code == 0) pen = Cell{};
                else if (code == 7) pen.reverse = true;
                else if (code == 27) pen.reverse = false;
                else if (code == 39) pen.fg = {};
                else if (code == 49) pen.bg = {};
                else if ((code == 38 || code == 48) && i + 1 < codes.size()) {
                    Rgb colour;
                    if (codes[i + 1] == 5 && i + 2 < codes.size()) {
                        colour = indexedColour(codes[i + 2]);
                        i += 2;
                    } else if (codes[i + 1] == 2 && i + 4 < codes.size()) {
                        colour = {codes[i + 2], codes[i + 3], codes[i + 4]};
                        i += 4;
                    }
                    (code == 38 ? pen.fg : pen.bg) = colour;
                } else if (code >= 30 && code <= 37) pen.fg = indexedColour(code - 30);
                else if (code >= 40 && code <= 47) pen.bg = indexedColour(code - 40);
                else if (code >= 90 && code <= 97) pen.fg = indexedColour(code - 90 + 8);
                else if (code >= 100 && code <= 107) pen.bg = indexedColour(code - 100 + 8);
            }
            at = end + 1;
            continue;
        }
        // One character, however many bytes its UTF-8 takes.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(line[at]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        Cell cell = pen;
        cell.blank = line[at] == ' ';
        cells.push_back(cell);
        at += length;
    }
    return cells;
}

// The colour a cell mostly shows: its background when blank, else its foreground; reverse
// video swaps them.
Rgb shown(const Cell& cell) {
    const Rgb& fg = cell.reverse ? cell.bg : cell.fg;
    const Rgb& bg = cell.reverse ? cell.fg : cell.bg;
    return cell.blank ? bg : fg;
}

bool isRed(const Rgb& c) { return c.r > 150 && c.g < 100 && c.b < 100; }
bool isBlue(const Rgb& c) { return c.b > 150 && c.r < 100 && c.g < 100; }

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A viewer whose picture is red on the left half and blue on the right, with all 256 colours
// loaded: 0 everywhere, then colour 1 red and colour 2 blue.
const std::vector<std::uint8_t> kHalves = {
    0xB0, 0x13, 0xCD, 0x10,              // 0100 mov al,13h; int 10h
    0xBA, 0xC8, 0x03, 0x32, 0xC0, 0xEE,  // 0104 mov dx,3C8h; xor al,al; out dx,al
    0x42, 0xB9, 0x00, 0x03,              // 010A inc dx; mov cx,768
    0x32, 0xC0, 0xEE, 0xE2, 0xFD,        // 010E xor al,al; out dx,al; loop 0110
    0x4A, 0xB0, 0x01, 0xEE, 0x42,        // 0113 dec dx; mov al,1; out dx,al; inc dx
    0xB0, 0x3F, 0xEE,                    // 0118 mov al,63; out dx,al      ; 1: red 63
    0x32, 0xC0, 0xEE, 0xEE,              // 011B xor al,al; out; out        ;    green, blue 0
    0xEE, 0xEE, 0xB0, 0x3F, 0xEE,        // 011F out; out; mov al,63; out   ; 2: blue 63
    0x68, 0x00, 0xA0, 0x07, 0x33, 0xFF,  // 0124 push 0A000h; pop es; xor di,di
    0xBB, 0xC8, 0x00,                    // 012A mov bx,200
    0xB0, 0x01, 0xB9, 0xA0, 0x00, 0xF3, 0xAA,  // 012D mov al,1; mov cx,160; rep stosb
    0xB0, 0x02, 0xB9, 0xA0, 0x00, 0xF3, 0xAA,  // 0134 mov al,2; mov cx,160; rep stosb
    0x4B, 0x75, 0xEF,                    // 013B dec bx; jnz 012D
    0x33, 0xC0, 0xCD, 0x16,              // 013E xor ax,ax; int 16h
    0xB8, 0x03, 0x00, 0xCD, 0x10,        // 0142 mov ax,3; int 10h
    0xB4, 0x4C, 0xCD, 0x21,              // 0147 mov ah,4Ch; int 21h
};

TEST(ComshotShow, DrawsTheColoursWhereTheyBelongInATerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux here";
    const TempDir dir;
    writeBytes(dir / "halves.com", kHalves);
    const std::string tmux = "tmux -f /dev/null -S " + quoted(dir / "tmux.socket");
    // -N keeps the spaces at the lines' ends, which carry the right half's background.
    // The pane keeps its drawing after comshot ends (cat waits on its input), and the channel
    // says when it is there: no sleeping, no polling.
    const std::string inPane = "cd " + quoted(dir.path()) + " && " + quoted(COMSHOT_BINARY) +
                               " halves.com --show; " + tmux + " wait-for -S shown; cat";
    const std::string start = tmux + " new-session -d -x 80 -y 25 -s show " + quoted(inPane);
    ASSERT_EQ(std::system(start.c_str()), 0);
    ASSERT_EQ(std::system((tmux + " wait-for shown").c_str()), 0);
    const std::string capture = tmux + " capture-pane -p -e -N -t show > " + quoted(dir / "pane.txt");
    const int captured = std::system(capture.c_str());
    std::system((tmux + " kill-server").c_str());
    ASSERT_EQ(captured, 0);

    const std::string pane = lumacoil::testing::readFile(dir / "pane.txt");
    std::vector<std::vector<Cell>> lines;
    for (std::size_t at = 0; at < pane.size();) {
        const std::size_t end = std::min(pane.find('\n', at), pane.size());
        lines.push_back(parseLine(pane.substr(at, end - at)));
        at = end + 1;
    }
    // The picture's rows: those with coloured cells. Their middle one, left and right.
    std::vector<std::size_t> pictureRows;
    for (std::size_t row = 0; row < lines.size(); ++row)
        for (const Cell& cell : lines[row])
            if (isRed(shown(cell)) || isBlue(shown(cell))) {
                pictureRows.push_back(row);
                break;
            }
    ASSERT_GE(pictureRows.size(), 5U) << pane;
    const std::vector<Cell>& middle = lines[pictureRows[pictureRows.size() / 2]];
    ASSERT_GE(middle.size(), 20U);
    const std::size_t width = middle.size();
    for (std::size_t x = width / 10; x < 4 * width / 10; ++x)
        EXPECT_TRUE(isRed(shown(middle[x]))) << "column " << x << " of " << width;
    for (std::size_t x = 6 * width / 10; x < 9 * width / 10; ++x)
        EXPECT_TRUE(isBlue(shown(middle[x]))) << "column " << x << " of " << width;
    EXPECT_NE(pane.find("halves.com: video modes 13h, 03h; 256 colours loaded"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "halves.com.png")) << "--show alone writes no PNG";
}

}  // namespace
}  // namespace lumacoil::pc
