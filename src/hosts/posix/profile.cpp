// GetProfileString over a win.ini-style file.
//
// The file: SFX_PROFILE, else $XDG_CONFIG_HOME/orvane/win.ini, else
// ~/.config/orvane/win.ini. It is UTF-8 text of sections "[name]" and
// "key=value" lines; blanks around names and values do not count, nor do
// lines that begin with ";". Section and key names match without regard to
// case; the first match wins. A value in double quotes loses them. Values
// come back in the Windows set. Only a regular file is a profile, and only
// its first 64 KiB are read.
#include <cctype>
#include <cstdlib>
#include <string>

#include "hosts/posix/posix_host.h"
#include "hosts/posix/text_lines.h"
#include "platform/charsets.h"
#include "platform/host_answers.h"
#include "platform/win16.h"

namespace {

constexpr size_t ProfileLimit = 64 * 1024;

std::string ProfilePath() {
    if (const char* path = std::getenv("SFX_PROFILE"); path && *path) {
        return path;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return std::string(config) + "/orvane/win.ini";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/orvane/win.ini";
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// The value of key in section, or false when the file has none.
bool FindProfileValue(const char* section, const char* key, std::string& value) {
    bool inSection = false;
    bool found = false;
    ForEachLine(ProfilePath(), ProfileLimit, [&](std::string& line) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';') {
            return true;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']');
            inSection = close != std::string::npos && SameName(Trimmed(line.substr(1, close - 1)), section);
            return true;
        }
        const size_t equals = line.find('=');
        if (inSection && equals != std::string::npos && SameName(Trimmed(line.substr(0, equals)), key)) {
            value = Trimmed(line.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

// Copies the value (or the default) into returned, at most size - 1
// characters and a NUL; returns the number of characters copied.
int PosixHost::ProfileString(const char* section, const char* key, const char* defaultValue,
                             char* returned, int size) {
    std::string value;
    if (!section || !key || !FindProfileValue(section, key, value)) {
        value = defaultValue ? defaultValue : "";
    } else {
        value = Utf8ToAnsi(value);
    }
    return AnswerProfileString(value, returned, size);
}
