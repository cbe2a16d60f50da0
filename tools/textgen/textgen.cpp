// textgen: builds the stub's built-in text block.
//
//   textgen TEXTS DIALOG OUT_HEADER OUT_SOURCE
//
// Reads the 31 texts (slots 0 to 30) and the dialog template (slot 31) from
// their readable source form, lays them out as the stub decodes them (each
// text followed by one NUL, then the template bytes), records each slot's
// offset, compresses the whole as one raw deflate stream and writes both as
// generated C++. It refuses sources that would not fit the stub: a decoded
// block above 2972 bytes, a template other than 325 bytes, a control record
// that does not start where the source says it must.
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/little_endian.h"

namespace {

constexpr int TextCount = 31;            // slots 0 to 30; slot 31 is the template
constexpr size_t DecodedLimit = 2972;    // the stub's text area
constexpr size_t TemplateLength = 325;
constexpr size_t TemplateHeaderLength = 32;

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& where, int line, const std::string& what) {
    if (line > 0) {
        std::fprintf(stderr, "textgen: %s:%d: %s\n", where.c_str(), line, what.c_str());
    } else {
        std::fprintf(stderr, "textgen: %s: %s\n", where.c_str(), what.c_str());
    }
    std::exit(1);
}

// Splits a source line into its words and the quoted text that ends it. The
// quoted text runs from the first double quote to the last one on the line,
// so a text may hold double quotes of its own.
struct SourceLine {
    int line = 0;      // its number in the file, for messages
    std::vector<std::string> words;
    bool hasText = false;
    std::string text;  // still with its escapes
};

SourceLine SplitLine(const std::string& line) {
    SourceLine result;
    size_t open = line.find('"');
    std::string head = line.substr(0, open);
    if (open != std::string::npos) {
        size_t close = line.rfind('"');
        if (close == open) {
            result.words.push_back("\"");  // an unmatched quote: reported by the caller
            return result;
        }
        result.hasText = true;
        result.text = line.substr(open + 1, close - open - 1);
        if (line.find_first_not_of(" \t\r", close + 1) != std::string::npos) {
            result.words.push_back("?");  // something after the text
        }
    }
    std::istringstream words(head);
    std::string word;
    while (words >> word) {
        result.words.push_back(word);
    }
    return result;
}

bool IsSkipped(const std::string& line) {
    size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

// The lines of a source file that say something, split; blank lines and
// comments are left out.
std::vector<SourceLine> ReadSourceLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(path, 0, "cannot open");
    }
    std::vector<SourceLine> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!IsSkipped(text)) {
            lines.push_back(SplitLine(text));
            lines.back().line = number;
        }
    }
    return lines;
}

// \n is a line feed, \\ a backslash, \xHH one byte; nothing else is escaped.
std::string Unescape(const std::string& text, const std::string& where, int line) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) {
            Fail(where, line, "a backslash ends the text");
        }
        char kind = text[++i];
        if (kind == 'n') {
            out += '\n';
        } else if (kind == '\\') {
            out += '\\';
        } else if (kind == 'x' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
                   std::isxdigit(text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            Fail(where, line, std::string("unknown escape \\") + kind);
        }
    }
    if (out.find('\0') != std::string::npos || out.find('\r') != std::string::npos) {
        Fail(where, line, "a text holds a NUL or a carriage return");
    }
    return out;
}

// 64 bits wide, so that a 32-bit style such as 0x90C800C4 fits wherever
// the tool is built (long has 32 bits on Windows).
int64_t Number(const std::string& word, const std::string& where, int line, int64_t limit) {
    char* end = nullptr;
    const int64_t value = std::strtoll(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || value < 0 || value > limit) {
        Fail(where, line, "not a number in range: " + word);
    }
    return value;
}

std::vector<std::string> ReadTexts(const std::string& path) {
    std::vector<std::string> texts;
    for (const SourceLine& source : ReadSourceLines(path)) {
        int line = source.line;
        if (source.words.size() != 1 || !source.hasText) {
            Fail(path, line, "expected: SLOT \"text\" or + \"text\"");
        }
        std::string text = Unescape(source.text, path, line);
        if (source.words[0] == "+") {
            if (texts.empty()) {
                Fail(path, line, "a continuation before the first slot");
            }
            texts.back() += text;
            continue;
        }
        const int64_t slot = Number(source.words[0], path, line, TextCount - 1);
        if (slot != static_cast<int64_t>(texts.size())) {
            Fail(path, line, "slots must be listed in order, without gaps");
        }
        texts.push_back(text);
    }
    if (texts.size() != TextCount) {
        Fail(path, 0, "expected 31 texts, slots 0 to 30");
    }
    return texts;
}

// A template field's number: a word (16 bits) or a double word (32 bits).
uint16_t Word(const std::string& word, const std::string& where, int line) {
    return static_cast<uint16_t>(Number(word, where, line, 0xFFFF));
}

uint32_t Dword(const std::string& word, const std::string& where, int line) {
    return static_cast<uint32_t>(Number(word, where, line, 0xFFFFFFFF));
}

void PutText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

uint8_t ControlClass(const std::string& name, const std::string& where, int line) {
    if (name == "button") {
        return 0x80;
    }
    if (name == "edit") {
        return 0x81;
    }
    if (name == "static") {
        return 0x82;
    }
    Fail(where, line, "unknown control class " + name);
}

// The template: a 32-byte header (style, control count, position and size,
// empty menu, class and caption, font size and name), then one record per
// control (x, y, width, height, id; style; class byte; text; a zero byte for
// "no creation data").
Bytes ReadTemplate(const std::string& path) {
    Bytes header;
    Bytes controls;
    int controlCount = 0;
    bool ended = false;
    for (const SourceLine& source : ReadSourceLines(path)) {
        int line = source.line;
        const std::vector<std::string>& w = source.words;
        if (ended || w.empty()) {
            Fail(path, line, "unexpected line");
        }
        if (w[0] == "dialog" && w.size() == 7 && source.hasText && header.empty()) {
            Append32(header, Dword(w[1], path, line));
            header.push_back(0);  // control count, filled in at the end
            for (int i = 2; i <= 5; ++i) {
                Append16(header, Word(w[i], path, line));
            }
            header.push_back(0);  // no menu
            header.push_back(0);  // the standard dialog class
            header.push_back(0);  // empty caption
            Append16(header, Word(w[6], path, line));
            PutText(header, Unescape(source.text, path, line));
            if (header.size() != TemplateHeaderLength) {
                Fail(path, line, "the template header must be 32 bytes");
            }
        } else if (w[0] == "control" && w.size() == 9 && source.hasText && !header.empty()) {
            const int64_t at = Number(w[1], path, line, 0xFFFF);
            if (static_cast<size_t>(at) != header.size() + controls.size()) {
                Fail(path, line, "the record starts at " +
                                     std::to_string(header.size() + controls.size()) +
                                     ", not at " + w[1]);
            }
            for (int i : {4, 5, 6, 7, 2}) {  // x, y, width, height, id
                Append16(controls, Word(w[i], path, line));
            }
            Append32(controls, Dword(w[8], path, line));
            controls.push_back(ControlClass(w[3], path, line));
            PutText(controls, Unescape(source.text, path, line));
            controls.push_back(0);  // no creation data
            ++controlCount;
        } else if (w[0] == "end" && w.size() == 2 && !source.hasText && !header.empty()) {
            size_t length = header.size() + controls.size();
            if (static_cast<size_t>(Number(w[1], path, line, 0xFFFF)) != length ||
                length != TemplateLength) {
                Fail(path, line, "the template is " + std::to_string(length) +
                                     " bytes; it must be 325");
            }
            ended = true;
        } else {
            Fail(path, line, "expected a dialog, control or end line");
        }
    }
    if (!ended || controlCount > 255) {
        Fail(path, 0, "the template has no end line");
    }
    header[4] = static_cast<uint8_t>(controlCount);
    header.insert(header.end(), controls.begin(), controls.end());
    return header;
}

Bytes Deflate(const Bytes& input) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        Fail("zlib", 0, "deflateInit2 failed");
    }
    Bytes out(deflateBound(&z, input.size()));
    z.next_in = const_cast<uint8_t*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        Fail("zlib", 0, "deflate did not finish");
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Decodes the block again and compares, so that a fault of the build shows
// here and not in the stub.
void CheckRoundTrip(const Bytes& compressed, const Bytes& decoded) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes back(decoded.size() + 16);
    z.next_in = const_cast<uint8_t*>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = back.data();
    z.avail_out = static_cast<uInt>(back.size());
    int result = inflate(&z, Z_FINISH);
    back.resize(z.total_out);
    inflateEnd(&z);
    if (result != Z_STREAM_END || back != decoded) {
        Fail("zlib", 0, "the compressed block does not decode to the texts");
    }
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        Fail(path, 0, "cannot write");
    }
}

const char* const GeneratedNote =
    "// generated, do not edit: made by tools/textgen from src/data/texts.txt and\n"
    "// src/data/dialog.txt.\n";

std::string HeaderText(size_t compressedLength, size_t decodedLength) {
    std::ostringstream out;
    out << GeneratedNote
        << "#pragma once\n\n"
           "#include <cstdint>\n\n"
           "// Entry n is the offset of text slot n in the decoded block.\n"
           "extern const uint16_t TextTableOffsets[32];\n"
           "// The texts and the dialog template as one raw deflate stream.\n"
           "extern const uint8_t TextTableBlock[];\n"
        << "constexpr uint16_t TextTableLength = " << compressedLength << ";\n"
        << "constexpr uint16_t TextTableDecodedLength = " << decodedLength << ";\n"
        << "constexpr uint16_t DialogTemplateLength = " << TemplateLength << ";\n";
    return out.str();
}

std::string SourceText(const std::vector<uint16_t>& offsets, const Bytes& compressed) {
    std::ostringstream out;
    out << GeneratedNote << "#include \"data/text_table.h\"\n\n"
        << "const uint16_t TextTableOffsets[32] = {";
    for (size_t i = 0; i < offsets.size(); ++i) {
        out << (i % 8 == 0 ? "\n    " : " ") << offsets[i] << ",";
    }
    out << "\n};\n\nconst uint8_t TextTableBlock[] = {";
    char hex[8];
    for (size_t i = 0; i < compressed.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", compressed[i]);
        out << (i % 12 == 0 ? "\n    " : " ") << hex;
    }
    out << "\n};\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: textgen TEXTS DIALOG OUT_HEADER OUT_SOURCE\n");
        return 2;
    }
    std::vector<std::string> texts = ReadTexts(argv[1]);
    Bytes dialog = ReadTemplate(argv[2]);

    Bytes decoded;
    std::vector<uint16_t> offsets;
    for (const std::string& text : texts) {
        offsets.push_back(static_cast<uint16_t>(decoded.size()));
        PutText(decoded, text);
    }
    offsets.push_back(static_cast<uint16_t>(decoded.size()));
    decoded.insert(decoded.end(), dialog.begin(), dialog.end());
    if (decoded.size() > DecodedLimit) {
        Fail(argv[1], 0, "the decoded block is " + std::to_string(decoded.size()) +
                             " bytes; the stub holds 2972");
    }

    Bytes compressed = Deflate(decoded);
    CheckRoundTrip(compressed, decoded);
    WriteFile(argv[3], HeaderText(compressed.size(), decoded.size()));
    WriteFile(argv[4], SourceText(offsets, compressed));
    return 0;
}
