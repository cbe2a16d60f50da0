#include "messages.h"

#include <algorithm>
#include <cstdio>

#include "progress.h"
#include "refusal.h"

std::string Quoted(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

void Warn(const std::string& text) {
    ClearReadProgress();
    std::fprintf(stderr, "mksfx: warning: %s\n", text.c_str());
}

void Note(const std::string& text) {
    ClearReadProgress();
    std::fprintf(stderr, "mksfx: %s\n", text.c_str());
}

void EntryProblems::Add(const std::string& kind, const std::string& line) {
    auto found = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) { return k.name == kind; });
    if (found == kinds_.end()) {
        found = kinds_.insert(kinds_.end(), Kind{kind, 0});
    }
    if (++found->count <= ListedPerKind) {
        lines_ += "\n" + line;
    }
}

void EntryProblems::RefuseIfAny(const std::string& what) const {
    if (kinds_.empty()) {
        return;
    }
    std::string text = what + ": the self-extractor cannot unzip these entries:" + lines_;
    for (const Kind& kind : kinds_) {
        if (kind.count > ListedPerKind) {
            text += "\n... and " + std::to_string(kind.count - ListedPerKind) + " more " + kind.name;
        }
    }
    throw Refusal(text);
}
