// The transcript's JSON lines.
#include "backends/headless/json_object.h"

#include <cstdio>

std::string JsonQuote(std::string_view utf8) {
    std::string quoted = "\"";
    for (char c : utf8) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\b': quoted += "\\b"; break;
        case '\f': quoted += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

void JsonObject::Name(std::string_view name) {
    if (text_.size() > 1) {
        text_ += ",";
    }
    text_ += JsonQuote(name);
    text_ += ":";
}

JsonObject& JsonObject::String(std::string_view name, std::string_view utf8) {
    Name(name);
    text_ += JsonQuote(utf8);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view name, long value) {
    Name(name);
    text_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
    Name(name);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Null(std::string_view name) {
    Name(name);
    text_ += "null";
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
    Name(name);
    text_ += json;
    return *this;
}

std::string JsonObject::Finish() const {
    return text_ + "}";
}
