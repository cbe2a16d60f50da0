// Mapping between DOS-form paths and host paths.
#include "hosts/posix/host_paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "formats/dos_path.h"
#include "formats/path_names.h"
#include "platform/charsets.h"

namespace {

constexpr char AliasMark = '~';
constexpr size_t AliasStemLength = 6;

// The separator of host paths.
bool IsSlash(char c) {
    return c == '/';
}

bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a host name reaches the DOS set, the Windows set and back
// unchanged, and means one name to DOS.
bool SurvivesTheSets(std::string_view name) {
    return name.find_first_of("\\?*:") == std::string_view::npos && Utf8FitsOem(name) && Utf8FitsAnsi(name);
}

// The 32-bit FNV-1a hash of a name's bytes: the alias's distinguishing part.
uint32_t NameHash(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

std::string AliasOf(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    std::string_view extension = dot == std::string_view::npos || dot == 0 ? "" : name.substr(dot + 1);
    for (const char c : extension) {
        if (!IsAsciiAlphanumeric(c)) {
            extension = "";
            break;
        }
    }
    const std::string_view stem = extension.empty() ? name : name.substr(0, dot);
    std::string alias;
    for (const char c : stem) {
        if (IsAsciiAlphanumeric(c) && alias.size() < AliasStemLength) {
            alias += c;
        }
    }
    static const char Hex[] = "0123456789ABCDEF";
    alias += AliasMark;
    const uint32_t hash = NameHash(name);
    for (int shift = 20; shift >= 0; shift -= 4) {
        alias += Hex[(hash >> shift) & 0xF];
    }
    if (!extension.empty()) {
        alias += '.';
        alias += extension;
    }
    return alias;
}

// The entry of folder whose alias is alias (without regard to case, as DOS
// compares names), or empty when there is none. Any name may have been
// given its alias: one the sets cannot carry, or one of a path too long.
std::string NameOfAlias(const std::string& folder, const std::string& alias) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        return "";
    }
    std::string found;
    while (const dirent* entry = readdir(directory)) {
        if (strcasecmp(AliasOf(entry->d_name).c_str(), alias.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(directory);
    return found;
}

// Each name of a host path that holds the alias mark and does not exist as
// spelled is replaced by the entry whose alias it is, when there is one.
std::string ResolveAliases(const std::string& hostPath) {
    std::string resolved;
    bool first = true;
    for (const std::string_view each : SplitNames(hostPath, IsSlash)) {
        const std::string name(each);
        std::string spelled = first ? name : resolved + "/" + name;
        struct stat info;
        if (name.find(AliasMark) != std::string::npos && lstat(spelled.c_str(), &info) != 0) {
            const std::string folder = first ? "." : resolved.empty() ? "/" : resolved;
            const std::string real = NameOfAlias(folder, name);
            if (!real.empty()) {
                spelled = first ? real : resolved + "/" + real;
            }
        }
        resolved = spelled;
        first = false;
    }
    return resolved;
}

// True when every name of the path (drive left out) is one DOS accepts.
bool NamesAreValid(std::string_view dosPath, DosNames names) {
    return NamesKeepRule(dosPath, names != PlainNames);
}

// Turns a DOS-form path whose names are UTF-8 into the host form, in
// place: the drive dropped, every "\" made a "/".
void MakeHostForm(std::string& path) {
    if (HasDrive(path)) {
        path.erase(0, 2);
    }
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
}

// What AsciiHostForm made of a path.
enum class AsciiForm { Made, Refused, NotAscii };

// The host form of a DOS-form path all of whose bytes are ASCII (its own
// UTF-8 in both sets), its names checked as NamesAreValid checks them and
// the form made into host in the same pass. NotAscii when a byte lies
// above 7Fh: that path takes the way through UTF-8.
AsciiForm AsciiHostForm(std::string_view dosPath, DosNames names, std::string& host) {
    if (HasDrive(dosPath)) {
        dosPath.remove_prefix(2);
    }
    host.resize(dosPath.size());
    const char* const start = dosPath.data();
    const char* from = start;
    const char* const end = from + dosPath.size();
    const size_t wildcardsFrom = WildcardsFrom(dosPath, names != PlainNames);
    for (char* to = host.data(); from < end; ++from, ++to) {
        const auto c = static_cast<unsigned char>(*from);
        if (c == '\\') {
            *to = '/';
            continue;
        }
        // The rest of 40h to 7Fh needs no look: ":", "*" and "?" lie below.
        if (c < 0x40 || c >= 0x80) {
            if (c >= 0x80) {
                return AsciiForm::NotAscii;
            }
            if (BreaksNameRule(static_cast<char>(c), static_cast<size_t>(from - start), wildcardsFrom)) {
                return AsciiForm::Refused;
            }
        }
        *to = static_cast<char>(c);
    }
    return AsciiForm::Made;
}

// The last ASCII path made, with no alias in it: its host form depends on
// nothing but its text, and each entry's target is asked for three times
// over (the in-use check, the look for a file already unzipped, the open).
struct MadeForm {
    std::string dos;
    DosNames names = PlainNames;
    std::string host;
};
thread_local MadeForm lastMade;

}  // namespace

std::string HostPathFromDos(std::string_view dosPath, DosNames names) {
    MadeForm& last = lastMade;
    if (names == last.names && dosPath == last.dos && !last.host.empty()) {
        return last.host;
    }
    std::string host;
    const AsciiForm ascii = AsciiHostForm(dosPath, names, host);
    if (ascii == AsciiForm::Refused || (ascii == AsciiForm::NotAscii && !NamesAreValid(dosPath, names))) {
        return "";
    }
    if (ascii == AsciiForm::Made && host.find(AliasMark) == std::string::npos) {
        last.dos = dosPath;
        last.names = names;
        last.host = host;
        return host;
    }
    if (ascii == AsciiForm::NotAscii) {
        host = OemToUtf8(dosPath);
        MakeHostForm(host);
    }
    if (host.find(AliasMark) != std::string::npos) {
        return ResolveAliases(host);
    }
    return host;
}

std::string HostPathFromUtf8DosForm(std::string_view dosPath) {
    std::string host(dosPath);
    MakeHostForm(host);
    return host;
}

std::string DosNameFromHost(std::string_view name) {
    return SurvivesTheSets(name) ? Utf8ToOem(name) : AliasOf(name);
}

std::string DosPathFromHost(std::string_view hostPath, size_t limit) {
    std::vector<std::string> names;
    for (const std::string_view name : SplitNames(hostPath, IsSlash)) {
        names.push_back(DosNameFromHost(name));
    }
    size_t length = names.size() - 1;  // of the separators, and the names'
    for (const std::string& name : names) {
        length += name.size();
    }
    const bool absolute = names.size() > 1 && names[0].empty();
    length += absolute ? 2 : 0;  // "C:" in front
    // The folders of an overlong path take their aliases, outermost first;
    // the last name keeps its spelling while the folders can make room.
    for (size_t i = 0; i + 1 < names.size() && length > limit; ++i) {
        if (names[i].empty()) {
            continue;
        }
        const std::string alias = AliasOf(names[i]);
        if (alias.size() < names[i].size()) {
            length -= names[i].size() - alias.size();
            names[i] = alias;
        }
    }
    std::string dos = absolute ? "C:" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        dos += names[i];
        if (i + 1 < names.size()) {
            dos += '\\';
        }
    }
    return dos;
}

std::string CarriedHostPath(std::string_view hostPath) {
    std::string carried;
    std::string spelled;  // the path as far as it is looked at, as spelled
    bool present = true;
    bool first = true;
    for (const std::string_view name : SplitNames(hostPath, IsSlash)) {
        if (!first) {
            spelled += '/';
            carried += '/';
        }
        first = false;
        spelled += name;
        struct stat info;
        // An empty name (the root, a doubled separator) is no folder of its own.
        present = present && (name.empty() || stat(spelled.c_str(), &info) == 0);
        carried += present && !name.empty() && !SurvivesTheSets(name) ? AliasOf(name) : std::string(name);
    }
    return carried;
}

std::string AbsoluteHostPath(std::string_view hostPath) {
    std::string joined;
    if (hostPath.empty() || hostPath[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            joined = cwd;
        }
        joined += '/';
    }
    joined += hostPath;
    return RootedPath(ResolvedNames(joined, IsSlash));
}
