// DOS-form paths as the program, its hosts and its tools read them: an
// optional drive ("C:"), then names between separators, "\" or "/" alike.
#pragma once

#include <cstddef>
#include <string_view>

constexpr bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The same of a wide character, in Windows' own paths.
constexpr bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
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

// The position after the character that begins at name[at]: one byte, and
// the continuation bytes of a UTF-8 sequence with it.
constexpr size_t NextCharacter(std::string_view name, size_t at) {
    ++at;
    while (at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return at;
}

constexpr char FoldedAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a name matches the last name of a search: "*" stands for any run
// of characters (none too), "?" for exactly one character (a UTF-8
// sequence of a host's name is one), every other character for itself,
// ASCII letters in either case. (A pattern of "*.*" matches a name without
// a dot too on DOS: that is the caller's to say.) A mismatch after a "*"
// lets that "*" take one more character and tries again, so the work is
// at most the product of the two lengths.
constexpr bool MatchesWildcards(std::string_view pattern, std::string_view name) {
    size_t p = 0;
    size_t n = 0;
    size_t afterStar = std::string_view::npos;  // the pattern just after the last "*"
    size_t starTook = 0;                        // where the name stood at that "*"
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            afterStar = ++p;
            starTook = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = NextCharacter(name, n);
        } else if (p < pattern.size() && FoldedAscii(pattern[p]) == FoldedAscii(name[n])) {
            ++p;
            ++n;
        } else if (afterStar == std::string_view::npos) {
            return false;
        } else {
            p = afterStar;
            starTook = NextCharacter(name, starTook);
            n = starTook;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}
