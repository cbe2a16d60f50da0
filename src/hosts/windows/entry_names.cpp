/*
 * Judges entry names and paths by their text alone, without asking the file system. An entry name
 * is first searched whole for forbidden characters, then split so that each component is compared
 * with the device names; the length test splits a wide path the same way.
 */
#include "hosts/windows/entry_names.h"

#include "formats/dos_path.h"
#include "formats/path_names.h"

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only stem is raised to upper case, so device must be given in capitals.
bool SameLetters(std::string_view stem, std::string_view device) {
    if (stem.size() != device.size()) {
        return false;
    }
    for (size_t i = 0; i < stem.size(); ++i) {
        if (Upper(stem[i]) != device[i]) {
            return false;
        }
    }
    return true;
}

// Windows takes a component for a device by its part before the first
// dot, trailing blanks dropped.
bool NamesDevice(std::string_view component) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (SameLetters(stem, device)) {
            return true;
        }
    }
    // The size test comes first: "COM" and "COM10" pass as plain names, and stem[3] is read only
    // where it exists.
    return stem.size() == 4 && (SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

bool WindowsHoldsEntryName(std::string_view name) {
    if (name.find_first_of(":?*") != std::string_view::npos) {
        return false;
    }
    for (const std::string_view component : SplitNames(name, [](char c) { return IsSeparator(c); })) {
        if (NamesDevice(component)) {
            return false;
        }
    }
    return true;
}

bool HoldsNameTooLongForWindows(std::wstring_view path) {
    // A name of exactly 255 units still fits; 256 is too long.
    return LongestName(path, [](wchar_t c) { return IsSeparator(c); }) > WindowsLongestName;
}
