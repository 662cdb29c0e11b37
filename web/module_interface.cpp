/*
 * Builds the JSON text that tells the page's scripts how to call a module. interfaceJson joins
 * three sections in order: calls, output slots and records. For a call, the helpers turn its C
 * name into the script's name and its kinds into type words; for a record, recordJson writes the
 * size and field offsets. Names are inserted without escaping, so they must hold no quotes or
 * backslashes.
 */
#include "web/module_interface.hpp"

namespace lumacoil::web {
namespace {

// lc_run_tool -> runTool
std::string scriptName(const std::string& name) {
    std::string text = name.rfind("lc_", 0) == 0 ? name.substr(3) : name;
    std::string camel;
    bool upper = false;
    for (const char c : text) {
        if (c == '_') {
            upper = true;
            continue;
        }
        // The shift assumes a lowercase ASCII letter after an underscore: in frame_row, r becomes
        // R, giving frameRow.
        camel += upper ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return camel;
}

const char* resultName(Kind kind) {
    switch (kind) {
        case Kind::Void: return "void";
        case Kind::Int: return "i32";
        case Kind::Double: return "f64";
        case Kind::Size: return "u32";
        case Kind::BytePointer: return "pointer";
        case Kind::Text: return "text";
        case Kind::IntPointer: return "pointer";
    }
    // Every kind returns above, so only a value outside the enum gets here.
    return "void";
}

// The arguments as the scripts pass them: a byte pointer and its size as one "bytes".
std::string argumentsJson(const std::vector<Kind>& kinds) {
    std::string json = "[";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const char* name = "";
        switch (kinds[i]) {
            case Kind::Int: name = "i32"; break;
            case Kind::Double: name = "f64"; break;
            case Kind::Size: name = "u32"; break;
            // Also steps over the size, which declarationOf has checked comes next: BytePointer,
            // Size gives just ["bytes"].
            case Kind::BytePointer: name = "bytes", ++i; break;
            case Kind::Text: name = "text"; break;
            case Kind::IntPointer: name = "i32s"; break;
            case Kind::Void: break;
        }
        // The comma depends on the text so far, not on i, because a leading byte pointer has
        // already moved i to 1.
        json += std::string(json.size() > 1 ? "," : "") + "\"" + name + "\"";
    }
    return json + "]";
}

std::string recordJson(const photo::RecordLayout& layout) {
    std::string json = "\"" + std::string(layout.name) + "\":{\"size\":" + std::to_string(layout.size) + ",\"fields\":{";
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const photo::RecordField& field = layout.fields[i];
        json += std::string(i > 0 ? "," : "") + "\"" + field.name + "\":{\"at\":" + std::to_string(field.offset) +
                ",\"type\":\"" + photo::fieldTypeName(field.type) + "\",\"count\":" + std::to_string(field.count) + "}";
    }
    return json + "}}";
}

}  // namespace

std::string interfaceJson(std::span<const CallDeclaration> calls, std::span<const char* const> outputs,
                          std::span<const photo::RecordLayout> records) {
    std::string json = "{\"calls\":{";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const CallDeclaration& call = calls[i];
        json += std::string(i > 0 ? "," : "") + "\"" + scriptName(call.name) + "\":{\"symbol\":\"_" + call.name +
                "\",\"result\":\"" + resultName(call.result) + "\",\"arguments\":" + argumentsJson(call.arguments) + "}";
    }
    json += "},\"outputs\":{";
    // A slot's number is its position in outputs, so reordering the list changes the numbers
    // scripts receive.
    for (std::size_t slot = 0; slot < outputs.size(); ++slot) {
        json += std::string(slot > 0 ? "," : "") + "\"" + outputs[slot] + "\":" + std::to_string(slot);
    }
    json += "},\"records\":{";
    for (std::size_t i = 0; i < records.size(); ++i) json += std::string(i > 0 ? "," : "") + recordJson(records[i]);
    return json + "}}";
}

}  // namespace lumacoil::web
