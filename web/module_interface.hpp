// The module's interface, written once. Each C call the page's scripts make is its definition
// in lumacoil_web.cpp, listed there by name (LUMACOIL_CALL); what it takes and gives comes
// from its C++ type, here, and the module hands the list to the scripts with the output slots'
// names and the records' layouts (lc_interface, one JSON text). The scripts' wrappers
// (web/page/module.js) are made from it, checking and converting each argument by its kind, so
// no name, argument or offset is written a second time in JavaScript.
//
// Made when the module loads rather than printed by the build as a script of its own: the
// scripts then always have the interface of the wasm they run, even if a host serves an older
// copy of one beside a newer other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "photo/search/record_layout.hpp"

namespace lumacoil::web {

// An argument's or a result's kind. Bytes are a pointer and the size after it (one argument in
// JavaScript, copied in and freed after the call); text is NUL-terminated UTF-8.
enum class Kind : std::uint8_t { Void, Int, Double, Size, BytePointer, Text, IntPointer };

template <typename T>
constexpr Kind kindOf() {
    if constexpr (std::is_void_v<T>) return Kind::Void;
    else if constexpr (std::is_same_v<T, int>) return Kind::Int;
    else if constexpr (std::is_same_v<T, double>) return Kind::Double;
    else if constexpr (std::is_same_v<T, std::size_t>) return Kind::Size;
    else if constexpr (std::is_same_v<T, const std::uint8_t*>) return Kind::BytePointer;
    else if constexpr (std::is_same_v<T, const char*>) return Kind::Text;
    else {
        static_assert(std::is_same_v<T, const int*>, "a module call takes and gives int, double, size_t, bytes, text or ints");
        return Kind::IntPointer;
    }
}

// Every byte pointer among the arguments is followed by its size.
template <typename... Arguments>
constexpr bool bytesHaveTheirSizes() {
    constexpr Kind kinds[] = {kindOf<Arguments>()..., Kind::Void};
    for (std::size_t i = 0; i + 1 < std::size(kinds); ++i) {
        if (kinds[i] == Kind::BytePointer && kinds[i + 1] != Kind::Size) return false;
    }
    return true;
}

struct CallDeclaration {
    const char* name;  // the C name, lc_...
    Kind result;
    std::vector<Kind> arguments;  // as the C call takes them
};

template <typename Result, typename... Arguments>
CallDeclaration declarationOf(const char* name, Result (*)(Arguments...)) {
    static_assert(bytesHaveTheirSizes<Arguments...>(), "a module call's bytes are followed by their size");
    return {name, kindOf<Result>(), {kindOf<Arguments>()...}};
}

// A call by its name: a macro, since the name is needed as text and as the function.
#define LUMACOIL_CALL(call) ::lumacoil::web::declarationOf(#call, &call)

// The whole interface as JSON: {"calls":{"runTool":{"symbol":"_lc_run_tool","result":"i32",
// "arguments":["i32","bytes","i32"]},...},"outputs":{"console":0,...},"records":{"try":{"size":
// 120,"fields":{"colours":{"at":8,"type":"i32","count":1},...}},...}}. A call's JavaScript name
// is its C name without lc_, in camel case.
[[nodiscard]] std::string interfaceJson(std::span<const CallDeclaration> calls, std::span<const char* const> outputs,
                                        std::span<const photo::RecordLayout> records);

}  // namespace lumacoil::web
