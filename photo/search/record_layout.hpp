// A record of plain bytes as a reader in another language sees it: each field's name, where it
// starts, its type and how many of it. The browser page's scripts read the wasm module's
// records through these layouts, which the module hands them with its interface, never by
// offsets of their own; the native tests read the records through them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace lumacoil::photo {

enum class FieldType : std::uint8_t { Int32, Uint32, Uint64, Float64, Uint8 };

struct RecordField {
    const char* name;
    std::size_t offset;
    FieldType type;
    std::size_t count;  // more than one for an array
};

template <typename T>
constexpr FieldType fieldTypeOf() {
    if constexpr (std::is_same_v<T, std::int32_t>) return FieldType::Int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>) return FieldType::Uint32;
    else if constexpr (std::is_same_v<T, std::uint64_t>) return FieldType::Uint64;
    else if constexpr (std::is_same_v<T, double>) return FieldType::Float64;
    else {
        static_assert(std::is_same_v<T, std::uint8_t>, "a record's field is a 32- or 64-bit integer, a double or a byte");
        return FieldType::Uint8;
    }
}

[[nodiscard]] constexpr std::size_t fieldSize(FieldType type) {
    switch (type) {
        case FieldType::Uint8: return 1;
        case FieldType::Int32:
        case FieldType::Uint32: return 4;
        case FieldType::Uint64:
        case FieldType::Float64: return 8;
    }
    return 0;
}

// The type's name as the page's scripts know it (DataView's getters: i32, u32, u64, f64, u8).
[[nodiscard]] constexpr const char* fieldTypeName(FieldType type) {
    switch (type) {
        case FieldType::Int32: return "i32";
        case FieldType::Uint32: return "u32";
        case FieldType::Uint64: return "u64";
        case FieldType::Float64: return "f64";
        case FieldType::Uint8: return "u8";
    }
    return "";
}

// A member of a record as a field. A macro, since the member's name as text and its offset
// (offsetof) need the preprocessor; the type and count come from the member's own type.
#define LUMACOIL_RECORD_FIELD(Record, member)                                                                  \
    ::lumacoil::photo::RecordField {                                                                           \
        #member, offsetof(Record, member),                                                                     \
            ::lumacoil::photo::fieldTypeOf<std::remove_all_extents_t<decltype(Record::member)>>(),             \
            std::is_array_v<decltype(Record::member)> ? std::extent_v<decltype(Record::member)> : std::size_t{1} \
    }

// True when the fields lie in order, none over another, all within the record: a layout that
// can describe its record. (A field left out is a field the scripts do not read.)
[[nodiscard]] constexpr bool layoutFits(std::span<const RecordField> fields, std::size_t recordSize) {
    std::size_t end = 0;
    for (const RecordField& field : fields) {
        if (field.offset < end || field.count == 0) return false;
        end = field.offset + fieldSize(field.type) * field.count;
    }
    return end <= recordSize;
}

// A record's layout by name, as the module's interface lists it.
struct RecordLayout {
    const char* name;
    std::size_t size;
    std::span<const RecordField> fields;
};

}  // namespace lumacoil::photo
