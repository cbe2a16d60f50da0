// The marks of a self-extractor, kept in the settings block's third string.
//
// A classic file leaves that string empty, and a stub that predates the
// marks reads past it, so every file made before them reads as before. The
// string is a list of words separated by single blanks; a stub ignores a
// word it does not know, so a newer mksfx may add marks freely:
//   "utf8"       the DOS and the Windows character sets are both UTF-8: names
//                and settings pass as bytes and the conversions are the
//                identity (limits stay in bytes);
//   "installer"  the file is an installer: it unzips into a fresh private
//                folder, runs its command there, waits, and cleans up.
#pragma once

#include <cstddef>
#include <string_view>

constexpr std::string_view SettingsMarkUtf8 = "utf8";
constexpr std::string_view SettingsMarkInstaller = "installer";
constexpr char SettingsMarkSeparator = ' ';

// Whether the third string `marks` holds the word `mark`.
constexpr bool HasSettingsMark(std::string_view marks, std::string_view mark) {
    while (!marks.empty()) {
        const size_t end = marks.find(SettingsMarkSeparator);
        const std::string_view word = marks.substr(0, end);
        if (word == mark)
            return true;
        if (end == std::string_view::npos)
            break;
        marks.remove_prefix(end + 1);
    }
    return false;
}

static_assert(HasSettingsMark("utf8", SettingsMarkUtf8));
static_assert(HasSettingsMark("installer utf8", SettingsMarkUtf8));
static_assert(!HasSettingsMark("", SettingsMarkUtf8));
static_assert(!HasSettingsMark("utf8x", SettingsMarkUtf8));
