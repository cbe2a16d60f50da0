#include "stub_names.h"

#include <cstdio>
#include <unordered_map>

#include "platform/charsets.h"
#include "platform/shown_text.h"
#include "platform/win16.h"
#include "refusal.h"

namespace {

// The longest target path the stub's file layer takes (its private copies
// hold 260 bytes), and the unzip-to folder a target is counted under when
// the self-extractor proposes none (the user's TEMP, as short as this).
constexpr size_t LongestTarget = 259;
const std::string AssumedFolder = "C:\\TEMP";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The name as the stub opens it: through the Windows set and back.
std::string RoundTrip(const std::string& dos) {
    std::string ansi(dos.size(), '\0'), back(dos.size(), '\0');
    OemToAnsiBuff(dos.data(), ansi.data(), UINT(dos.size()));
    AnsiToOemBuff(ansi.data(), back.data(), UINT(dos.size()));
    return back;
}

// The name as BuildTargetPath joins it: one leading separator left out,
// every "/" made a "\".
std::string TargetName(const std::string& dos) {
    std::string name = !dos.empty() && IsSeparator(dos[0]) ? dos.substr(1) : dos;
    for (char& c : name) {
        c = c == '/' ? '\\' : c;
    }
    return name;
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

// What keeps the stub from writing the name as it stands, or "".
std::string NameProblem(const NameSource& source, const std::string& dos, const NameRules& rules) {
    if (!source.isFolder && TargetName(dos).empty()) {
        return "has an empty name: the self-extractor would write it as its unzip folder";
    }
    if (source.utf8 && !Utf8FitsOem(*source.utf8)) {
        return "has a name with characters that the DOS character set lacks";
    }
    for (char c : {':', '*', '?'}) {
        if (dos.find(c) != std::string::npos) {
            return std::string("has a name with \"") + c + "\", which DOS does not allow in names";
        }
    }
    for (char c : dos) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "has a name with a control character, which a terminal would act on";
        }
    }
    if (rules.fromFolder && dos.find('\\') != std::string::npos) {
        return "has a backslash in its name, which the self-extractor takes for a folder separator";
    }
    std::string written = RoundTrip(dos);
    if (written != dos) {
        return "has a name that the self-extractor would write as \"" + OneLine(OemToUtf8(written)) + "\"";
    }
    return "";
}

void Warn(const std::string& text) {
    std::fprintf(stderr, "mksfx: warning: %s\n", text.c_str());
}

// The warnings about a file that the stub passes over.
void WarnIfPassedOver(const std::string& shown, const std::string& target, const std::string& folder,
                      bool folderGiven) {
    if (HasTwoDotComponent(target)) {
        Warn("\"" + shown + "\" will not be unzipped: its path holds a \"..\", which would leave the unzip folder");
        return;
    }
    size_t length = folder.size() + (IsSeparator(folder.back()) ? 0 : 1) + target.size();
    if (length > LongestTarget) {
        Warn("\"" + shown + "\" may not be unzipped: under " +
             (folderGiven ? "the proposed folder" : "a folder such as " + AssumedFolder) + " its path is " +
             std::to_string(length) + " characters long; at most " + std::to_string(LongestTarget) + " fit");
    }
}

}  // namespace

std::string ShownName(const NameSource& source) {
    return OneLine(source.utf8 ? *source.utf8 : OemToUtf8(source.stored));
}

std::vector<std::string> StubNames(const std::vector<NameSource>& sources, const NameRules& rules,
                                   const std::string& what) {
    const bool folderGiven = !rules.unzipFolder.empty();
    const std::string folder = folderGiven ? Utf8ToOem(rules.unzipFolder) : AssumedFolder;
    std::vector<std::string> names;
    names.reserve(sources.size());
    std::unordered_map<std::string, size_t> targets;  // a file's target name and the entry that has it
    std::string problems;
    for (const NameSource& source : sources) {
        names.push_back(source.utf8 ? Utf8ToOem(*source.utf8) : source.stored);
        const std::string& dos = names.back();
        const std::string problem = NameProblem(source, dos, rules);
        if (!problem.empty()) {
            problems += "\n\"" + ShownName(source) + "\" " + problem;
            continue;
        }
        if (source.isFolder) {
            continue;
        }
        const std::string target = TargetName(dos);
        auto [earlier, isNew] = targets.emplace(target, names.size() - 1);
        if (!isNew) {
            problems += "\n\"" + ShownName(sources[earlier->second]) + "\" and \"" + ShownName(source) +
                        "\" would be unzipped to the same file";
            continue;
        }
        WarnIfPassedOver(ShownName(source), target, folder, folderGiven);
    }
    if (!problems.empty()) {
        throw Refusal(what + ": the self-extractor cannot unzip these entries:" + problems);
    }
    return names;
}
