#include "settings_block.h"

#include <zlib.h>

#include <cstdio>

#include "formats/settings_limits.h"
#include "formats/settings_marks.h"
#include "formats/utf8.h"
#include "platform/charsets.h"
#include "platform/shown_text.h"
#include "refusal.h"

namespace {

// How one setting is converted and what its refusals call it. The limit counts bytes after
// conversion, without the closing NUL.
struct Field {
    const char* option;
    const char* charsetName;
    bool (*fits)(std::string_view);
    std::string (*convert)(std::string_view);
    size_t limit;
};

const Field FolderField{"--folder", "DOS", Utf8FitsOem, Utf8ToOem, SettingsFolderLimit};
const Field CommandField{"--run", "DOS", Utf8FitsOem, Utf8ToOem, SettingsCommandLimit};
const Field MessageField{"--message", "Windows", Utf8FitsAnsi, Utf8ToAnsi, SettingsMessageLimit};

// The characters of a UTF-8 string that the set lacks, as U+XXXX, or the
// note that the string is not UTF-8 at all.
std::string MissingCharacters(const Field& field, std::string_view utf8) {
    std::string missing;
    // DecodeUtf8 moves `at` on, so the loop has no step of its own, and `start` to `at` spans the
    // one character just read.
    for (size_t at = 0; at < utf8.size();) {
        size_t start = at;
        const char32_t code = DecodeUtf8(utf8, at);
        if (code == Utf8Malformed) {
            // A malformed sequence replaces the whole list, even characters already collected.
            return "bytes that are not UTF-8";
        }
        if (!field.fits(utf8.substr(start, at - start))) {
            char text[16];
            std::snprintf(text, sizeof text, " U+%04X", unsigned(code));
            missing += text;
        }
    }
    return "characters that the " + std::string(field.charsetName) + " character set lacks:" + missing;
}

bool IsUtf8File(const Settings& settings) {
    return HasSettingsMark(settings.marks, SettingsMarkUtf8);
}

// One setting in its character set (UTF-8 as it stands in a UTF-8 file),
// with its NUL. The limit counts bytes, which in UTF-8 are more than the
// characters beyond ASCII.
std::string Convert(const Field& field, const std::string& utf8, bool utf8File) {
    if (utf8File ? !IsWellFormedUtf8(utf8) : !field.fits(utf8)) {
        throw Refusal(std::string(field.option) + " holds " + MissingCharacters(field, utf8));
    }
    std::string converted = utf8File ? utf8 : field.convert(utf8);
    if (converted.size() > field.limit) {
        throw Refusal(std::string(field.option) + " is " + std::to_string(converted.size()) + " bytes long; at most " +
                      std::to_string(field.limit) + " fit");
    }
    return converted + '\0';
}

// Returns the text up to the next NUL and moves `at` past it. A NUL must still lie ahead, which
// DecodeSettingsBlock makes sure of by counting them first.
std::string TakeString(const std::string& decoded, size_t& at) {
    size_t end = decoded.find('\0', at);
    std::string text = decoded.substr(at, end - at);
    at = end + 1;
    return text;
}

}  // namespace

bool HasSettings(const Settings& settings) {
    return !settings.folder.empty() || !settings.command.empty() || !settings.message.empty() ||
           !settings.marks.empty();
}

bool SettingsNeedUtf8(const Settings& settings) {
    for (const std::string* text : {&settings.folder, &settings.command, &settings.message}) {
        if (!IsWellFormedUtf8(*text)) {
            return false;
        }
    }
    return !Utf8FitsOem(settings.folder) || !Utf8FitsOem(settings.command) || !Utf8FitsAnsi(settings.message);
}

std::vector<uint8_t> EncodeSettingsBlock(const Settings& settings) {
    if (ShownLines(settings.message) != settings.message) {
        std::fprintf(stderr,
                     "mksfx: warning: --message holds control characters, which the self-extractor "
                     "shows escaped: \"%s\"\n",
                     OneLine(settings.message).c_str());
    }
    const bool utf8File = IsUtf8File(settings);
    std::string strings = Convert(FolderField, settings.folder, utf8File) +
                          Convert(CommandField, settings.command, utf8File) + settings.marks + '\0' +
                          Convert(MessageField, settings.message, utf8File);
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw Refusal("cannot start the settings compression");
    }
    std::vector<uint8_t> block(deflateBound(&stream, strings.size()));
    stream.next_in = reinterpret_cast<Bytef*>(strings.data());
    stream.avail_in = uInt(strings.size());
    stream.next_out = block.data();
    stream.avail_out = uInt(block.size());
    int result = deflate(&stream, Z_FINISH);
    block.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw Refusal("cannot compress the settings");
    }
    return block;
}

std::optional<Settings> DecodeSettingsBlock(std::span<const uint8_t> block) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) {
        return std::nullopt;
    }
    std::string decoded(SettingsAreaSize, '\0');
    stream.next_in = const_cast<Bytef*>(block.data());
    stream.avail_in = uInt(block.size());
    stream.next_out = reinterpret_cast<Bytef*>(decoded.data());
    stream.avail_out = uInt(decoded.size());
    int result = inflate(&stream, Z_FINISH);
    decoded.resize(stream.total_out);
    inflateEnd(&stream);
    size_t nuls = 0;
    for (char c : decoded) {
        nuls += c == '\0';
    }
    if (result != Z_STREAM_END || nuls < 4) {
        return std::nullopt;
    }
    size_t at = 0;
    Settings settings;
    settings.folder = TakeString(decoded, at);
    settings.command = TakeString(decoded, at);
    settings.marks = TakeString(decoded, at);
    settings.message = TakeString(decoded, at);
    if (!IsUtf8File(settings)) {
        settings.folder = OemToUtf8(settings.folder);
        settings.command = OemToUtf8(settings.command);
        settings.message = AnsiToUtf8(settings.message);
    }
    return settings;
}
