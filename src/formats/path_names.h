// Paths taken apart name by name, by their text alone: no file is looked
// at. The separators are the caller's ("/" for a host path, dos_path.h's
// IsSeparator for a DOS-form one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every name of path, split at each separator: one more name than there
// are separators, the empty ones included (before a leading separator,
// between two, after a trailing one).
template <class Separator>
std::vector<std::string_view> SplitNames(std::string_view path, Separator isSeparator) {
    std::vector<std::string_view> names;
    size_t start = 0;
    for (size_t at = 0; at <= path.size(); ++at) {
        if (at == path.size() || isSeparator(path[at])) {
            names.push_back(path.substr(start, at - start));
            start = at + 1;
        }
    }
    return names;
}

// The names of path as its text resolves them, from the top: empty names
// and "." are left out, and each ".." takes away the name before it (at
// the top there is none to take).
template <class Separator>
std::vector<std::string_view> ResolvedNames(std::string_view path, Separator isSeparator) {
    std::vector<std::string_view> names;
    for (const std::string_view name : SplitNames(path, isSeparator)) {
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
            continue;
        }
        names.push_back(name);
    }
    return names;
}

// The names below the root: "/" before each, "/" alone for none.
inline std::string RootedPath(const std::vector<std::string_view>& names) {
    std::string path;
    for (const std::string_view name : names) {
        path += '/';
        path += name;
    }
    return path.empty() ? "/" : path;
}

// The length of the longest name of path, in its own units (bytes, or
// UTF-16 units for Windows' wide form): where it exceeds what a folder
// holds, a host's creation fails.
template <class Char, class Separator>
constexpr size_t LongestName(std::basic_string_view<Char> path, Separator isSeparator) {
    size_t longest = 0;
    size_t length = 0;
    for (const Char c : path) {
        length = isSeparator(c) ? 0 : length + 1;
        longest = length > longest ? length : longest;
    }
    return longest;
}
