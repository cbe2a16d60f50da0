// The transcript's JSON lines.
#include "backends/headless/json_object.h"

#include <charconv>

#include "formats/utf8.h"

namespace {

// The escape of a byte that may not stand in a JSON string as it is, or
// nullptr: the quote, the backslash and the control characters, for which
// the short forms come where JSON has them.
const char* EscapeOf(unsigned char c) {
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\b': return "\\b";
    case '\f': return "\\f";
    default: return nullptr;
    }
}

// Appends utf8 to out as a JSON string literal. Runs of bytes that need no
// escape are copied whole. A byte of no well-formed UTF-8 character (a
// UTF-8 file's names are bytes from the archive) becomes U+FFFD, so that
// every line stays UTF-8 for a strict reader.
void AppendQuoted(std::string& out, std::string_view utf8) {
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            size_t next = i;
            if (DecodeUtf8(utf8, next) != Utf8Malformed) {
                i = next - 1;
                continue;
            }
            out.append(utf8.data() + run, i - run);
            run = i + 1;
            out += "\xEF\xBF\xBD";
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        if (const char* escape = EscapeOf(c)) {
            out += escape;
        } else {
            static const char Hex[] = "0123456789abcdef";
            const char unicode[] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 0xF]};
            out.append(unicode, sizeof unicode);
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out += '"';
}

}  // namespace

std::string JsonQuote(std::string_view utf8) {
    std::string quoted;
    quoted.reserve(utf8.size() + 2);
    AppendQuoted(quoted, utf8);
    return quoted;
}

void JsonObject::Name(std::string_view name) {
    if (text_.size() > 1) {
        text_ += ',';
    }
    AppendQuoted(text_, name);
    text_ += ':';
}

JsonObject& JsonObject::String(std::string_view name, std::string_view utf8) {
    Name(name);
    AppendQuoted(text_, utf8);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view name, long value) {
    Name(name);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text_.append(digits, static_cast<size_t>(end - digits));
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

std::string_view JsonObject::FinishLine() {
    text_ += "}\n";
    return text_;
}
