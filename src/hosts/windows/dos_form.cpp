/*
 * Converts a wide path to the DOS set, whole when it fits, otherwise component by component,
 * asking Windows for a short name only where one does not fit.
 */
#include "hosts/windows/dos_form.h"

#include <windows.h>

#include "hosts/windows/wide_text.h"

std::string DosFormOfPath(const std::wstring& path) {
    if (WideFitsOem(path)) {
        return OemFromWide(path);
    }
    std::string dos;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of(L"\\/", start);
        const size_t stop = end == std::wstring::npos ? path.size() : end;
        const std::wstring component = path.substr(start, stop - start);
        std::wstring alias;
        if (!WideFitsOem(component)) {
            wchar_t shortPath[MAX_PATH];
            // The query needs the path up to this component, not the component alone; a failure or
            // an answer too long for the buffer leaves alias empty, so the best fit is used.
            const DWORD length = GetShortPathNameW(path.substr(0, stop).c_str(), shortPath, MAX_PATH);
            if (length > 0 && length < MAX_PATH) {
                const std::wstring formed(shortPath, length);
                // Without a separator, npos + 1 wraps to 0 and the whole answer is kept.
                alias = formed.substr(formed.find_last_of(L"\\/") + 1);
            }
        }
        dos += OemFromWide(alias.empty() ? component : alias);
        if (end == std::wstring::npos) {
            break;
        }
        dos += static_cast<char>(path[end]);
        start = end + 1;
    }
    return dos;
}
