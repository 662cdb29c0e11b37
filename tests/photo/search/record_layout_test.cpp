// The records the browser page's scripts read, read here as they read them: field by field,
// by name, through the layout the module hands them. A layout out of step with its record (a
// field moved, resized or renamed) gives other values than the record holds.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "photo/quality/picture_quality.hpp"
#include "photo/search/framing_record.hpp"
#include "photo/search/try_records.hpp"

namespace lumacoil::photo {
namespace {

// The field's values, each as a double, as a DataView reader gets them.
std::vector<double> fieldOf(const RecordLayout& layout, const std::vector<std::uint8_t>& bytes, const std::string& name) {
    // The first field with the name wins, so a second of the same name could never be read;
    // EachFieldNameIsUsedOnce rules that out for both layouts.
    for (const RecordField& field : layout.fields) {
        if (name != field.name) continue;
        std::vector<double> values;
        for (std::size_t i = 0; i < field.count; ++i) {
            // Nothing here checks the address against the end of the bytes, so the tests assert
            // the record's size before their first read.
            const std::uint8_t* at = bytes.data() + field.offset + i * fieldSize(field.type);
            // The argument serves only to pick T; its value is overwritten. The copy by memcpy
            // lets a field lie at an offset its type's alignment would not allow, where a cast
            // pointer could not be read.
            auto read = [at]<typename T>(T value) {
                std::memcpy(&value, at, sizeof value);
                return static_cast<double>(value);
            };
            // A type without a case would add no value, leaving the result shorter than the
            // field's count, so the comparison in the test would fail.
            switch (field.type) {
                case FieldType::Int32: values.push_back(read(std::int32_t{})); break;
                case FieldType::Uint32: values.push_back(read(std::uint32_t{})); break;
                case FieldType::Uint64: values.push_back(read(std::uint64_t{})); break;
                case FieldType::Float64: values.push_back(read(double{})); break;
                case FieldType::Uint8: values.push_back(read(std::uint8_t{})); break;
            }
        }
        return values;
    }
    // The failure names the missing field, but the test runs on; the empty result then fails the
    // caller's comparison too.
    ADD_FAILURE() << layout.name << " has no field " << name;
    return {};
}

TEST(RecordLayouts, AFramingRecordReadsAsItsPlacementAndPicture) {
    // At 2:1 the picture is wider than the screen's shape, so containing it leaves bars and
    // hasBars must read as 1 below.
    const Placement placement = placePicture(800, 400, Fit::Contain, Aspect::Vga);
    ASSERT_TRUE(placement.hasBars());
    const std::vector<std::uint8_t> bytes = framingRecordOf(placement, 800, 400, Rgb{250, 128, 3});
    ASSERT_EQ(bytes.size(), kFramingRecordLayout.size);
    const PictureArea area = pictureArea(placement);
    const auto read = [&](const char* name) { return fieldOf(kFramingRecordLayout, bytes, name); };
    EXPECT_EQ(read("scaledWidth"), std::vector<double>{double(placement.scaledWidth)});
    EXPECT_EQ(read("scaledHeight"), std::vector<double>{double(placement.scaledHeight)});
    EXPECT_EQ(read("left"), std::vector<double>{double(placement.left)});
    EXPECT_EQ(read("top"), std::vector<double>{double(placement.top)});
    EXPECT_EQ(read("hasBars"), std::vector<double>{1});
    // A field of several elements comes back in stored order, so two swapped members would show
    // here.
    EXPECT_EQ(read("area"), (std::vector<double>{double(area.left), double(area.top), double(area.width), double(area.height)}));
    EXPECT_EQ(read("sourceWidth"), std::vector<double>{800});
    EXPECT_EQ(read("sourceHeight"), std::vector<double>{400});
    EXPECT_EQ(read("background"), (std::vector<double>{250, 128, 3}));
}

TEST(RecordLayouts, ATryRecordReadsAsItsTry) {
    // Tolerance and dither differ, as do most of the numbers, so a field read from its neighbour's
    // place shows up. The blocks agree with the area: 150 across at 2 wide make 300, 100 down at 2
    // high make 200.
    const Try given{.id = 9, .colours = 77, .remap = GreedyRemap{.tolerance = 2.5, .dither = 0.25}, .hasBars = true,
                    .background = {4, 5, 6}, .area = {10, 0, 300, 200},
                    .blocks = BlockGrid{.left = 10, .top = 0, .width = 2, .height = 2, .across = 150, .down = 100}};
    const std::vector<std::uint8_t> bytes = tryRecordOf(given);
    ASSERT_EQ(bytes.size(), kTryRecordLayout.size);
    const auto read = [&](const char* name) { return fieldOf(kTryRecordLayout, bytes, name); };
    EXPECT_EQ(read("id"), std::vector<double>{9});
    EXPECT_EQ(read("colours"), std::vector<double>{77});
    // For a greedy remap the setting is its tolerance; the dither has a field of its own.
    EXPECT_EQ(read("setting"), std::vector<double>{2.5});
    EXPECT_EQ(read("dither"), std::vector<double>{0.25});
    // The field holds four bytes and a colour fills three, so the last must read as 0.
    EXPECT_EQ(read("background"), (std::vector<double>{4, 5, 6, 0}));
    EXPECT_EQ(read("area"), (std::vector<double>{10, 0, 300, 200}));
    EXPECT_EQ(read("blocks"), (std::vector<double>{10, 0, 2, 2, 150, 100}));
}

TEST(RecordLayouts, EachFieldNameIsUsedOnce) {
    for (const RecordLayout& layout : {kFramingRecordLayout, kTryRecordLayout}) {
        std::set<std::string> names;
        for (const RecordField& field : layout.fields) EXPECT_TRUE(names.insert(field.name).second) << field.name;
    }
}

}  // namespace
}  // namespace lumacoil::photo
