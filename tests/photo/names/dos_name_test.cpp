// The DOS names of viewers: what a picture's file name becomes, and how a run keeps the names
// it gives apart.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "photo/names/dos_name.hpp"

namespace lumacoil::photo {
namespace {

struct NameCase {
    const char* picture;
    const char* base;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.picture << '"'; }

class DosBaseName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DosBaseName, IsWhatDosRunsWhenTyped) { EXPECT_EQ(dosBaseName(GetParam().picture), GetParam().base); }

const NameCase kNames[] = {
    {"cat.png", "CAT"},
    {"shots/cat.jpg", "CAT"},
    {"fb-oneplayer.png", "FB-ONEPL"},
    {"My Holiday Photo.png", "MYHOLIDA"},
    {"a.b.c.png", "ABC"},
    {"noextension", "NOEXTENS"},
    {".hidden.png", "HIDDEN"},
    {"exactly8.gif", "EXACTLY8"},
    {"punct!#$%&'()-@^_{}~`.png", "PUNCT!#$"},
    {"x+y=z;[1],2.png", "XYZ12"},
    // Accents, written composed and (as macOS stores them) as a letter and a combining mark.
    {"\xC3\xA9t\xC3\xA9.png", "ETE"},
    {"e\xCC\x81te\xCC\x81.png", "ETE"},
    {"Stra\xC3\x9F" "e.png", "STRASSE"},
    {"\xC5\x81\xC3\xB3" "d\xC5\xBA.png", "LODZ"},
    {"\xC3\x86r\xC3\xB8.png", "AERO"},
    // Nothing DOS can use: CJK, a lone byte that is no UTF-8, only punctuation DOS refuses.
    {"\xE5\x86\x99\xE7\x9C\x9F.png", "PICTURE"},
    {"\xFF\xFE.png", "PICTURE"},
    {"+ + +.png", "PICTURE"},
    {".png", "PNG"},
    // A device's name opens the device, whatever its extension.
    {"con.png", "CON1"},
    {"NUL.jpg", "NUL1"},
    {"com1.png", "COM11"},
    {"lpt9.bmp", "LPT91"},
    {"clock$.png", "CLOCK$1"},
    {"console.png", "CONSOLE"},
    {"com10.png", "COM10"},
};

// Named by number and the base: the pictures' names hold characters a test name cannot.
std::string nameCaseName(const ::testing::TestParamInfo<NameCase>& param) {
    std::string name = std::to_string(param.index) + "_";
    for (const char* c = param.param.base; *c != 0; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Names, DosBaseName, ::testing::ValuesIn(kNames), nameCaseName);

TEST(DosNames, KeepsTheNamesOfOneRunApartInEachFolder) {
    DosNames names;
    EXPECT_EQ(names.give("holiday-photo-1.png"), "HOLIDAY-.COM");
    // Alike in the first eight characters: a digit in the last place, keeping eight.
    EXPECT_EQ(names.give("holiday-photo-2.png"), "HOLIDAY1.COM");
    EXPECT_EQ(names.give("holiday-photo-3.png"), "HOLIDAY2.COM");
    // One base from two pictures; a short name takes the digit after it.
    EXPECT_EQ(names.give("cat.png"), "CAT.COM");
    EXPECT_EQ(names.give("cat.jpg"), "CAT1.COM");
    EXPECT_EQ(names.give("CAT.gif"), "CAT2.COM");
    // Another folder has names of its own.
    EXPECT_EQ(names.give("cat.png", "elsewhere"), "CAT.COM");
}

// PIXCOM and DIBCOM name their output after their input: BASE.RAW and BASE.BMP give BASE.COM.
TEST(DosNames, NamesTheToolsInputsAfterTheProgram) {
    const ProgramNames names = programNamesFor("shots/My Holiday Photo.png");
    EXPECT_EQ(names.base, "MYHOLIDA");
    EXPECT_EQ(names.program, "MYHOLIDA.COM");
    EXPECT_EQ(names.rawImage, "MYHOLIDA.RAW");
    EXPECT_EQ(names.bmp, "MYHOLIDA.BMP");
}

TEST(DosNames, GoesOnToTwoDigitsAndNeverGivesADevice) {
    DosNames names;
    for (int n = 0; n < 10; ++n) names.give("longpicture.png");
    EXPECT_EQ(names.give("longpicture.png"), "LONGPI10.COM");
    // COM, then COM1 to COM9 are devices: the next free name is COM10.
    DosNames devices;
    EXPECT_EQ(devices.give("com.png"), "COM.COM");
    EXPECT_EQ(devices.give("com.jpg"), "COM10.COM");
}

}  // namespace
}  // namespace lumacoil::photo
