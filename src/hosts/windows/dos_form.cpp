/*
 * Turns a UTF-16 path into a narrow string, one component at a time where the whole does not fit.
 * Both public functions share one walk and differ only in the test and the conversion they pass to
 * it. A component that fails the test is tried by its alias, then spelled with question marks.
 */
#include "hosts/windows/dos_form.h"

#include <windows.h>

#include <string_view>

#include "hosts/windows/wide_text.h"

namespace {

using Fits = bool (*)(std::wstring_view);
using Convert = std::string (*)(std::wstring_view);

// The 8.3 alias of the last component of path, when it exists, has one and
// the set holds it; else empty.
std::wstring AliasOf(const std::wstring& path, Fits fits) {
    wchar_t shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // From MAX_PATH up, the length is the size needed and the buffer holds no path to read.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    const std::wstring formed(shortPath, length);
    const std::wstring alias = formed.substr(formed.find_last_of(L"\\/") + 1);
    // Windows gives back the long name where a component has no alias, so the answer must pass the
    // test too.
    return fits(alias) ? alias : std::wstring();
}

// A component without an alias: each character the set lacks (a UTF-16
// surrogate pair is one) becomes "?".
std::string Refusable(std::wstring_view component, Fits fits, Convert convert) {
    std::string formed;
    for (size_t i = 0; i < component.size();) {
        // A high surrogate in last place has no partner and is taken alone, which keeps substr
        // within the component.
        const bool pair = component[i] >= 0xD800 && component[i] < 0xDC00 && i + 1 < component.size();
        const std::wstring_view character = component.substr(i, pair ? 2 : 1);
        formed += fits(character) ? convert(character) : std::string("?");
        i += character.size();
    }
    return formed;
}

std::string FormOfPath(const std::wstring& path, Fits fits, Convert convert) {
    if (fits(path)) {
        return convert(path);
    }
    std::string formed;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find_first_of(L"\\/", start);
        const size_t stop = end == std::wstring::npos ? path.size() : end;
        const std::wstring_view component = std::wstring_view(path).substr(start, stop - start);
        if (fits(component)) {
            formed += convert(component);
        } else if (const std::wstring alias = AliasOf(path.substr(0, stop), fits); !alias.empty()) {
            // The alias is asked for with all the folders before it, since Windows must find the
            // file, but only its last component is added here.
            formed += convert(alias);
        } else {
            formed += Refusable(component, fits, convert);
        }
        if (end == std::wstring::npos) {
            return formed;
        }
        // The separator is kept as given, so a mix of "/" and "\" survives.
        formed += static_cast<char>(path[end]);
        start = end + 1;
    }
}

}  // namespace

std::string DosFormOfPath(const std::wstring& path) {
    return FormOfPath(path, WideFitsOem, OemFromWide);
}

std::string CarriedFormOfGivenPath(const std::wstring& path) {
    return FormOfPath(path, WideFitsBothSets, Utf8FromWide);
}
