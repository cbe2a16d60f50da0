// DOS-form paths as the program, its hosts and its tools read them: an
// optional drive ("C:"), then names between separators, "\" or "/" alike.
#pragma once

#include <cstddef>
#include <string_view>

constexpr bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Whether the path begins with a drive: a letter and a colon.
constexpr bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The rule for the names of a path (its drive left out) that the DOS
// services accept: no ":", and the wildcards "*" and "?" only in the last
// name of a search. A host that took such a name would reach a device, a
// stream of a file or a pattern instead of the file named.
//
// Where the wildcards may stand in names: nowhere (the end) for a plain
// path, from just after its last separator for a search.
constexpr size_t WildcardsFrom(std::string_view names, bool search) {
    if (!search) {
        return names.size();
    }
    const size_t last = names.find_last_of("\\/");
    return last == std::string_view::npos ? 0 : last + 1;
}

// Whether the character at position at of names breaks the rule.
constexpr bool BreaksNameRule(char c, size_t at, size_t wildcardsFrom) {
    return c == ':' || ((c == '*' || c == '?') && at < wildcardsFrom);
}

// Whether every name of the path keeps the rule.
constexpr bool NamesKeepRule(std::string_view path, bool search) {
    const std::string_view names = HasDrive(path) ? path.substr(2) : path;
    const size_t wildcardsFrom = WildcardsFrom(names, search);
    for (size_t at = 0; at < names.size(); ++at) {
        if (BreaksNameRule(names[at], at, wildcardsFrom)) {
            return false;
        }
    }
    return true;
}
