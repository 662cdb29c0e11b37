// The golden listing: the viewer's pieces, disassembled by Capstone as the 16-bit code DOS
// runs, must say row by row what the comments beside their bytes in viewer_templates.hpp say.
// A comment that no longer says what its bytes do fails here, and so does a byte changed
// without its comment.
//
// The pieces are disassembled in the two arrangements of the executable, from address 0100h,
// so that each jump has its real target and the head's `mov si, imm16` its operand. A row's
// comment is "OFFSET  INSTRUCTION  effect": the instruction is compared, the effect is prose.
// Jump targets in the comments are offsets in the piece ("je 17") or in a named piece
// ("jmp prologue+04"); numbers are hexadecimal with an h ("0A000h") or decimal ("shl bl, 6");
// "imm16" stands for an operand that lies in the next rows ("operand 2N") or the next piece.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/programs.hpp"
#include "viewer/viewer_templates.hpp"

namespace lumacoil::viewer {
namespace {

// --- The comments -------------------------------------------------------------------------

struct Row {
    std::size_t offset;               // in the piece, from the comment
    std::vector<std::uint8_t> bytes;  // the bytes written on the row
    std::string instruction;          // the comment's instruction column
    int line;                         // in viewer_templates.hpp
};

// The rows of every `inline constexpr Code<N> kName{ ... };` table in the header, by name.
std::map<std::string, std::vector<Row>> readListing() {
    std::istringstream in(testing::readFile(std::string(LUMACOIL_SOURCE_DIR) + "/viewer/viewer_templates.hpp"));
    const std::regex tableStart(R"(^inline constexpr Code<\d+> (k\w+)\{\s*$)");
    const std::regex row(R"(^\s*((?:0x[0-9A-F]{2},\s*)+)//\s*([0-9A-F]{2})\s+(.*?)(?:\s{2,}.*)?$)");
    const std::regex byte(R"(0x([0-9A-F]{2}))");
    std::map<std::string, std::vector<Row>> listing;
    std::string line;
    std::string table;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (std::regex_match(line, m, tableStart)) {
            table = m[1];
            listing[table];
            continue;
        }
        if (table.empty()) continue;
        if (line.starts_with("};")) {
            table.clear();
            continue;
        }
        if (!std::regex_match(line, m, row)) {
            ADD_FAILURE() << "viewer_templates.hpp:" << number << ": a row without its listing: " << line;
            continue;
        }
        Row r{std::stoul(m[2], nullptr, 16), {}, m[3], number};
        const std::string bytesText = m[1];
        for (std::sregex_iterator b(bytesText.begin(), bytesText.end(), byte), end; b != end; ++b) {
            r.bytes.push_back(static_cast<std::uint8_t>(std::stoul((*b)[1], nullptr, 16)));
        }
        listing[table].push_back(r);
    }
    return listing;
}

// --- Capstone -----------------------------------------------------------------------------

struct Instruction {
    std::size_t address;
    std::size_t size;
    std::string text;  // mnemonic and operands
};

std::vector<Instruction> disassemble(const std::vector<std::uint8_t>& code, std::size_t address) {
    csh handle = 0;
    EXPECT_EQ(cs_open(CS_ARCH_X86, CS_MODE_16, &handle), CS_ERR_OK);
    cs_insn* insn = nullptr;
    const std::size_t count = cs_disasm(handle, code.data(), code.size(), address, 0, &insn);
    std::vector<Instruction> result;
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back({static_cast<std::size_t>(insn[i].address), insn[i].size,
                          std::string(insn[i].mnemonic) + " " + insn[i].op_str});
        decoded += insn[i].size;
    }
    EXPECT_EQ(decoded, code.size()) << "Capstone stopped at an undecodable byte";
    cs_free(insn, count);
    cs_close(&handle);
    return result;
}

// --- Comparing ----------------------------------------------------------------------------

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Every number as decimal: 0x1f and 1Fh alike.
std::string decimalNumbers(const std::string& text, const std::regex& number, int base) {
    std::string result;
    auto from = text.cbegin();
    for (std::sregex_iterator m(text.begin(), text.end(), number), end; m != end; ++m) {
        result.append(from, (*m)[0].first);
        result += std::to_string(std::stoul((*m)[1], nullptr, base));
        from = (*m)[0].second;
    }
    return result.append(from, text.cend());
}

std::string collapseBlanks(const std::string& text) {
    std::istringstream words(text);
    std::string word, result;
    while (words >> word) result += (result.empty() ? "" : " ") + word;
    return result;
}

const std::regex kStringInstruction(R"(^((?:rep |repe |repne )?(?:lods|stos|movs|cmps|scas)[bw])\b.*)");
const std::regex kJump(R"(^(je|jne|jae|jb|jmp|loop|jz|jnz|jcxz)\s+(.*)$)");

// Capstone's text in the comments' terms: no size keywords, string instructions without the
// operands they imply, decimal numbers.
std::string normalCapstone(const std::string& text) {
    std::string t = lower(text);
    t = std::regex_replace(t, std::regex(R"((byte|word|dword) ptr )"), "");
    t = std::regex_replace(t, kStringInstruction, "$1");
    t = decimalNumbers(t, std::regex(R"(\b0x([0-9a-f]+)\b)"), 16);
    return collapseBlanks(t);
}

struct Piece {
    std::string name;  // as in the header, without the k
    std::vector<std::uint8_t> bytes;
    std::vector<Row> rows;  // none for a piece whose bytes are worked out, not written
    std::size_t address = 0;
};

// The comment's instruction in the same terms: a jump's target as an absolute address.
std::string normalComment(const std::string& text, const Piece& piece, const std::vector<Piece>& all) {
    std::string t = lower(text);
    std::smatch m;
    if (std::regex_match(t, m, kJump)) {
        std::string target = m[2];
        std::size_t base = piece.address;
        const auto plus = target.find('+');
        if (plus != std::string::npos) {
            const std::string label = target.substr(0, plus);
            const auto named = std::find_if(all.begin(), all.end(), [&](const Piece& p) {
                return lower(p.name).ends_with(label);
            });
            EXPECT_NE(named, all.end()) << "no piece called " << label;
            if (named != all.end()) base = named->address;
            target = target.substr(plus + 1);
        }
        return std::string(m[1]) + " " + std::to_string(base + std::stoul(target, nullptr, 16));
    }
    t = decimalNumbers(t, std::regex(R"(\b([0-9][0-9a-f]*)h\b)"), 16);
    return collapseBlanks(t);
}

// The comment stands for the disassembly: equal, with "imm16" for any number.
bool matches(const std::string& comment, const std::string& disassembly) {
    std::string pattern;
    for (const char c : comment) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern = std::regex_replace(pattern, std::regex("imm16"), "[0-9]+");
    return std::regex_match(disassembly, std::regex(pattern));
}

const std::map<std::string, std::vector<Row>>& listing() {
    static const auto rows = readListing();
    return rows;
}

Piece piece(const std::string& name, const auto& code) {
    Piece p{name, std::vector<std::uint8_t>(code.begin(), code.end()), {}};
    const auto found = listing().find("k" + name);
    if (found != listing().end()) p.rows = found->second;
    return p;
}

std::vector<Piece> arrangement(bool compressed) {
    std::vector<Piece> pieces;
    if (compressed) {
        pieces = {piece("ViewerHead", kViewerHead),           piece("PaletteOffsetCompressed", kPaletteOffsetCompressed),
                  piece("PaletteLoader", kPaletteLoader),     piece("DecoderPrologue", kDecoderPrologue),
                  piece("RunDecoder", kRunDecoder),           piece("ViewerTail", kViewerTail)};
    } else {
        pieces = {piece("ViewerHead", kViewerHead), piece("PaletteOffsetUncompressed", kPaletteOffsetUncompressed),
                  piece("PaletteLoader", kPaletteLoader), piece("PixelCopy", kPixelCopy),
                  piece("ViewerTail", kViewerTail)};
    }
    std::size_t address = kLoadAddress;
    for (Piece& p : pieces) {
        p.address = address;
        address += p.bytes.size();
    }
    return pieces;
}

// The rows' bytes are the piece's bytes, in order, and the rows' offsets where they stand.
void expectRowsSpellThePiece(const Piece& p) {
    std::vector<std::uint8_t> written;
    for (const Row& r : p.rows) {
        EXPECT_EQ(r.offset, written.size()) << p.name << " line " << r.line << ": the offset in the comment";
        written.insert(written.end(), r.bytes.begin(), r.bytes.end());
    }
    EXPECT_EQ(written, p.bytes) << p.name;
}

void expectListingHolds(bool compressed) {
    const std::vector<Piece> pieces = arrangement(compressed);
    std::vector<std::uint8_t> code;
    struct Where {
        const Piece* piece;
        const Row* row;  // null for the bytes of a piece without rows
    };
    std::map<std::size_t, Where> at;  // every byte's piece and, where a row starts, its row
    for (const Piece& p : pieces) {
        if (!p.rows.empty()) expectRowsSpellThePiece(p);
        for (std::size_t k = 0; k < p.bytes.size(); ++k) at[p.address + k] = {&p, nullptr};
        for (const Row& r : p.rows) at[p.address + r.offset].row = &r;
        code.insert(code.end(), p.bytes.begin(), p.bytes.end());
    }

    std::size_t rowsSeen = 0;
    for (const Instruction& insn : disassemble(code, kLoadAddress)) {
        const Where where = at.at(insn.address);
        ASSERT_NE(where.row, nullptr) << "an instruction at " << std::hex << insn.address
                                      << "h that no row starts: " << insn.text;
        const Piece& p = *where.piece;
        const Row& r = *where.row;
        ++rowsSeen;
        const std::string comment = normalComment(r.instruction, p, pieces);
        const std::string disassembly = normalCapstone(insn.text);
        EXPECT_TRUE(matches(comment, disassembly))
            << p.name << " line " << r.line << ", offset " << std::hex << r.offset << "h: the comment says \""
            << r.instruction << "\", the bytes are \"" << insn.text << "\"";
        // The rest of the instruction: operand rows, or the piece after an imm16 that holds it.
        for (std::size_t k = 1; k < insn.size; ++k) {
            const Where rest = at.at(insn.address + k);
            if (rest.row != nullptr) {
                ++rowsSeen;
                EXPECT_TRUE(rest.row->instruction.starts_with("operand"))
                    << p.name << " line " << rest.row->line << ": a row inside \"" << insn.text << "\"";
            }
            if (rest.row != nullptr || rest.piece != &p) {
                EXPECT_NE(r.instruction.find("imm16"), std::string::npos)
                    << p.name << " line " << r.line << ": its operand lies outside the row, say imm16";
            }
        }
    }
    std::size_t rowCount = 0;
    for (const Piece& p : pieces) rowCount += p.rows.size();
    EXPECT_EQ(rowsSeen, rowCount) << "rows that no instruction starts or covers";
}

TEST(GoldenListing, EveryTableOfCodeHasAListing) {
    for (const char* name : {"kViewerHead", "kPaletteLoader", "kDecoderPrologue", "kRunDecoder", "kPixelCopy",
                             "kViewerTail"}) {
        ASSERT_EQ(listing().count(name), 1u) << name;
        EXPECT_FALSE(listing().at(name).empty()) << name;
    }
}

TEST(GoldenListing, CompressedArrangementDisassemblesAsItsComments) { expectListingHolds(true); }

TEST(GoldenListing, UncompressedArrangementDisassemblesAsItsComments) { expectListingHolds(false); }

// The comparison itself: a wrong mnemonic, operand or jump target in a comment is caught.
TEST(GoldenListing, AWrongCommentDoesNotMatch) {
    const std::vector<Piece> pieces = arrangement(true);
    const Piece& decoder = pieces[4];
    const auto check = [&](const std::string& comment, const std::string& capstone) {
        return matches(normalComment(comment, decoder, pieces), normalCapstone(capstone));
    };
    const std::string je = "je 0x" + [&] {
        std::ostringstream hex;
        hex << std::hex << decoder.address + 0x17;
        return hex.str();
    }();
    EXPECT_TRUE(check("je 17", je));
    EXPECT_FALSE(check("je 15", je));
    EXPECT_FALSE(check("jae 17", je));
    EXPECT_TRUE(check("mov si, 0458h", "mov si, 0x458"));
    EXPECT_FALSE(check("mov si, 0459h", "mov si, 0x458"));
    EXPECT_TRUE(check("cmp di, 0FA00h", "cmp di, 0xfa00"));
    EXPECT_TRUE(check("mov bx, [si]", "mov bx, word ptr [si]"));
    EXPECT_FALSE(check("mov bx, [di]", "mov bx, word ptr [si]"));
    EXPECT_TRUE(check("rep stosb", "rep stosb byte ptr es:[di], al"));
    EXPECT_FALSE(check("rep movsw", "rep stosb byte ptr es:[di], al"));
    EXPECT_TRUE(check("shr al, 2", "shr al, 2"));
    EXPECT_FALSE(check("shl al, 2", "shr al, 2"));
    EXPECT_TRUE(check("add si, imm16", "add si, 0"));
    EXPECT_FALSE(check("add di, imm16", "add si, 0"));
}

}  // namespace
}  // namespace lumacoil::viewer
