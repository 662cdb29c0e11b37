// The DOS name of a viewer: an 8.3 name that COMMAND.COM runs when it is typed.
//
// A long name with spaces, several dots or more than eight characters ("My Holiday Photo.COM",
// "a.b.c.COM") cannot be typed at the DOS prompt, so a viewer is named after its picture in the
// form DOS keeps: upper case, only the letters, digits and punctuation DOS allows in a name
// (letters with accents taken to their base letter, everything else dropped), at most eight
// characters, never a device's name, and PICTURE when nothing is left. The rule is pure text,
// so the browser page names its downloads by it too.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace lumacoil::photo {

inline constexpr std::size_t kDosBaseLength = 8;
inline constexpr std::string_view kNameWhenNothingIsLeft = "PICTURE";
// A viewer's extension, and those of the inputs PIXCOM and DIBCOM make one from.
inline constexpr std::string_view kViewerExtension = ".COM";
inline constexpr std::string_view kRawImageExtension = ".RAW";
inline constexpr std::string_view kBmpExtension = ".BMP";

// The base (before ".COM") that DOS can run, from a picture's file name: its folders and its
// last extension are left out ("shots/My Holiday Photo.png" gives "MYHOLIDA"). Never empty,
// never longer than kDosBaseLength, never a device's name.
[[nodiscard]] std::string dosBaseName(std::string_view pictureFileName);

// A viewer's name and the names of the inputs PIXCOM and DIBCOM make the same viewer from:
// the tools name their output after their input, so BASE.RAW and BASE.BMP give BASE.COM.
struct ProgramNames {
    std::string base;     // BASE
    std::string program;  // BASE.COM
    std::string rawImage; // BASE.RAW
    std::string bmp;      // BASE.BMP
};
[[nodiscard]] ProgramNames programNamesFor(std::string_view pictureFileName);

// True for the names DOS gives its devices (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9,
// CLOCK$), which open the device whatever the extension: "CON.COM" is the console.
[[nodiscard]] bool isDosDeviceName(std::string_view base);

// The names given in one run. Two pictures whose names give one base (a.png and a.jpg, or
// two long names alike in their first eight characters) get distinct names: the later one a
// digit in the last place (A1, A2 ... A9), then two (A10 ... A99), and so on.
class DosNames {
public:
    // "BASE.COM" for the picture, distinct from every name given before in the same folder.
    std::string give(std::string_view pictureFileName, std::string_view folder = {});

private:
    std::set<std::string> given_;  // folder + '\0' + name
};

}  // namespace lumacoil::photo
