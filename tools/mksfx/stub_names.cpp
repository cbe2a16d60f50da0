#include "stub_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "formats/dos_path.h"
#include "formats/utf8.h"
#include "messages.h"
#include "platform/charsets.h"
#include "platform/oem_conversions.h"
#include "platform/shown_text.h"

namespace {

// The longest target path the stub's file layer takes (its private copies
// hold 260 bytes), and the unzip-to folder a target is counted under when
// the self-extractor proposes none (the user's TEMP, as short as this).
constexpr size_t LongestTarget = 259;
const std::string AssumedFolder = "C:\\TEMP";

// The name as the stub opens it: through the Windows set and back.
std::string RoundTrip(const std::string& dos) {
    std::string ansi(dos.size(), '\0'), back(dos.size(), '\0');
    OemToAnsiBuff(dos.data(), ansi.data(), static_cast<uint16_t>(dos.size()));
    AnsiToOemBuff(ansi.data(), back.data(), static_cast<uint16_t>(dos.size()));
    return back;
}

// The name in UTF-8: as it came, or its DOS-set bytes read so.
std::string Utf8Form(const NameSource& source) {
    return source.utf8 ? *source.utf8 : OemToUtf8(source.stored);
}

// The name in the DOS set, as a classic file stores it.
std::string DosForm(const NameSource& source) {
    return source.utf8 ? Utf8ToOem(*source.utf8) : source.stored;
}

// The name as BuildTargetPath joins it: one leading separator left out,
// every "/" made a "\".
std::string TargetName(const std::string& name) {
    std::string target = !name.empty() && IsSeparator(name[0]) ? name.substr(1) : name;
    for (char& c : target) {
        c = c == '/' ? '\\' : c;
    }
    return target;
}

bool HasTwoDotComponent(const std::string& target) {
    size_t start = 0;
    for (size_t at = 0; at <= target.size(); ++at) {
        if (at == target.size() || target[at] == '\\') {
            if (at - start == 2 && target.compare(start, 2, "..") == 0) {
                return true;
            }
            start = at + 1;
        }
    }
    return false;
}

// A target (in UTF-8) as Windows compares names: each component without
// its trailing dots and blanks, every letter in upper case (the simple
// mapping, as NTFS's table has it; macOS folds case as well).
std::string WindowsFolded(const std::string& target) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::string folded;
    size_t componentEnd = 0;  // the folded length up to the last kept character of the component
    for (size_t at = 0; at < target.size();) {
        const size_t start = at;
        const char32_t code = DecodeUtf8(target, at);
        if (code == U'\\') {
            folded.resize(componentEnd);
            folded += '\\';
            componentEnd = folded.size();
            continue;
        }
        const char32_t upper = code == Utf8Malformed || code > 0xFFFF ? code
                               : unicode ? char32_t(towupper_l(wint_t(code), unicode))
                               : code >= U'a' && code <= U'z' ? code - 32 : code;
        if ((upper == code && code > 0x7F) || upper > 0xFFFF) {
            folded.append(target, start, at - start);  // kept as it came: astral, malformed, caseless
        } else {
            AppendUtf8(folded, uint16_t(upper));
        }
        if (code != U'.' && code != U' ') {
            componentEnd = folded.size();
        }
    }
    folded.resize(componentEnd);
    return folded;
}

struct Problem {
    const char* kind;  // what such entries are, in the plural
    std::string text;  // "" when there is none
};

// What keeps the stub from writing the name as it stands.
Problem NameProblem(const NameSource& source, const std::string& name, const NameRules& rules) {
    if (!source.isFolder && TargetName(name).empty()) {
        return {"entries with an empty name", "has an empty name: the self-extractor would write it as its unzip folder"};
    }
    if (source.utf8 && !IsWellFormedUtf8(*source.utf8)) {
        return {"names that are not UTF-8", "has a name that is not well-formed UTF-8"};
    }
    if (!rules.utf8File && source.utf8 && !Utf8FitsOem(*source.utf8)) {
        return {"names that the DOS set cannot hold", "has a name with characters that the DOS character set lacks"};
    }
    for (char c : {':', '*', '?'}) {
        if (name.find(c) != std::string::npos) {
            return {"names that DOS does not allow",
                    std::string("has a name with \"") + c + "\", which DOS does not allow in names"};
        }
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return {"names with control characters",
                    "has a name with a control character, which a terminal would act on"};
        }
    }
    if (rules.fromFolder && name.find('\\') != std::string::npos) {
        return {"names with a backslash",
                "has a backslash in its name, which the self-extractor takes for a folder separator"};
    }
    if (!rules.utf8File) {
        const std::string written = RoundTrip(name);
        if (written != name) {
            return {"names that the DOS set cannot hold",
                    "has a name that the self-extractor would write as \"" + OneLine(OemToUtf8(written)) + "\""};
        }
    }
    return {"", ""};
}

// The warnings about a file that the stub passes over or stops at.
void WarnIfNotWritten(const std::string& shown, const std::string& target, const std::string& folder,
                      bool folderGiven) {
    if (HasTwoDotComponent(target)) {
        Warn(Quoted(shown) + " will not be unzipped: its path holds a \"..\", which would leave the unzip folder");
        return;
    }
    size_t length = folder.size() + (IsSeparator(folder.back()) ? 0 : 1) + target.size();
    if (length > LongestTarget) {
        Warn(Quoted(shown) + " stops the unzip: under " +
             (folderGiven ? "the proposed folder" : "a folder such as " + AssumedFolder) + " its path is " +
             std::to_string(length) + " bytes long and at most " + std::to_string(LongestTarget) +
             " fit, so the self-extractor stops there with \"Can't create output file\"");
    }
}

// The names that must stay apart: files by their targets, folders (folder
// entries, and the folders on the way to each file) by theirs. Two files of
// one key, or a file and a folder of one key, land on one file.
class TargetKeys {
  public:
    // Adds an entry; returns the earlier entry it clashes with, or -1.
    long AddFile(const std::string& key, size_t entry) {
        auto [earlier, isNew] = files_.emplace(key, entry);
        if (!isNew) {
            return long(earlier->second);
        }
        for (size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
            folders_.emplace(key.substr(0, at), entry);
        }
        return -1;
    }
    void AddFolder(const std::string& key, size_t entry) {
        folders_.emplace(key.substr(0, key.find_last_not_of('\\') + 1), entry);
    }
    // Calls clash(file, entry needing a folder of that name) for each.
    template <typename Clash>
    void ForEachFileAndFolder(Clash clash) const {
        for (const auto& [key, entry] : folders_) {
            auto file = files_.find(key);
            if (file != files_.end()) {
                clash(file->second, entry);
            }
        }
    }

  private:
    std::unordered_map<std::string, size_t> files_;
    std::map<std::string, size_t> folders_;  // sorted, so that clashes are told in one order
};

}  // namespace

std::string ShownName(const NameSource& source) {
    const std::string utf8 = Utf8Form(source);
    std::string shown;
    for (size_t at = 0; at < utf8.size();) {
        const size_t start = at;
        if (DecodeUtf8(utf8, at) == Utf8Malformed) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(static_cast<unsigned char>(utf8[start])));
            shown += escape;
        } else {
            shown.append(utf8, start, at - start);
        }
    }
    return OneLine(shown);
}

bool NamesNeedUtf8(const std::vector<NameSource>& sources) {
    for (const NameSource& source : sources) {
        if (source.utf8 && !IsWellFormedUtf8(*source.utf8)) {
            continue;  // refused whatever the set
        }
        if ((source.utf8 && !Utf8FitsOem(*source.utf8)) || RoundTrip(DosForm(source)) != DosForm(source)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> StubNames(const std::vector<NameSource>& sources, const NameRules& rules,
                                   const std::string& what) {
    const bool folderGiven = !rules.unzipFolder.empty();
    const std::string folder =
        !folderGiven ? AssumedFolder : rules.utf8File ? rules.unzipFolder : Utf8ToOem(rules.unzipFolder);
    std::vector<std::string> names;
    names.reserve(sources.size());
    TargetKeys exact, folded;
    EntryProblems problems;
    auto quoted = [&](size_t entry) { return Quoted(ShownName(sources[entry])); };
    const char* const oneFile = "names that land on one file";
    const std::string windowsRule = "Windows ignores case and trailing dots and blanks in names";
    for (size_t i = 0; i < sources.size(); ++i) {
        const NameSource& source = sources[i];
        names.push_back(rules.utf8File ? Utf8Form(source) : DosForm(source));
        const Problem problem = NameProblem(source, names.back(), rules);
        if (!problem.text.empty()) {
            problems.Add(problem.kind, quoted(i) + " " + problem.text);
            continue;
        }
        const std::string target = TargetName(names.back());
        const std::string foldKey = WindowsFolded(rules.utf8File ? target : OemToUtf8(target));
        if (source.isFolder) {
            exact.AddFolder(target, i);
            folded.AddFolder(foldKey, i);
            continue;
        }
        if (long earlier = exact.AddFile(target, i); earlier >= 0) {
            problems.Add(oneFile, quoted(size_t(earlier)) + " and " + quoted(i) + " would be unzipped to the same file");
            continue;
        }
        if (long earlier = folded.AddFile(foldKey, i); earlier >= 0) {
            if (rules.windowsStub) {
                problems.Add(oneFile, quoted(size_t(earlier)) + " and " + quoted(i) +
                                          " would be unzipped to the same file: " + windowsRule);
                continue;
            }
            Warn(quoted(size_t(earlier)) + " and " + quoted(i) +
                 " would land on one file on Windows and macOS, which ignore case in names (Windows also "
                 "trailing dots and blanks)");
        }
        WarnIfNotWritten(ShownName(source), target, folder, folderGiven);
    }
    std::set<std::pair<size_t, size_t>> told;
    exact.ForEachFileAndFolder([&](size_t file, size_t entry) {
        told.emplace(file, entry);
        problems.Add(oneFile, quoted(file) + " is a file, but " + quoted(entry) + " needs a folder of that name");
    });
    folded.ForEachFileAndFolder([&](size_t file, size_t entry) {
        if (told.count({file, entry}) != 0) {
            return;
        }
        const std::string clash = quoted(file) + " is a file, but " + quoted(entry) + " needs a folder of that name";
        if (rules.windowsStub) {
            problems.Add(oneFile, clash + " on Windows: " + windowsRule);
        } else {
            Warn(clash + " on Windows and macOS, which ignore case in names (Windows also trailing dots and blanks)");
        }
    });
    problems.RefuseIfAny(what);
    return names;
}
