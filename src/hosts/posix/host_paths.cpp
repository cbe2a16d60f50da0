// Mapping between DOS-form paths and host paths.
#include "hosts/posix/host_paths.h"

#include <unistd.h>

#include <cctype>
#include <vector>

#include "platform/charsets.h"

namespace {

bool HasDrive(std::string_view dosPath) {
    return dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]));
}

// True when every name of the path (drive left out) is one DOS accepts.
bool NamesAreValid(std::string_view dosPath, DosNames names) {
    if (HasDrive(dosPath)) {
        dosPath.remove_prefix(2);
    }
    const size_t lastName = dosPath.find_last_of("\\/") + 1;  // 0 when there is no separator
    for (size_t i = 0; i < dosPath.size(); ++i) {
        const char c = dosPath[i];
        const bool wildcard = c == '*' || c == '?';
        if (c == ':' || (wildcard && (names == PlainNames || i < lastName))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string HostPathFromDos(std::string_view dosPath, DosNames names) {
    if (!NamesAreValid(dosPath, names)) {
        return "";
    }
    return HostPathFromUtf8DosForm(OemToUtf8(dosPath));
}

std::string HostPathFromUtf8DosForm(std::string_view dosPath) {
    if (HasDrive(dosPath)) {
        dosPath.remove_prefix(2);
    }
    std::string host(dosPath);
    for (char& c : host) {
        if (c == '\\') {
            c = '/';
        }
    }
    return host;
}

std::string DosPathFromHost(std::string_view hostPath) {
    std::string dos = Utf8ToOem(hostPath);
    for (char& c : dos) {
        if (c == '/') {
            c = '\\';
        }
    }
    return !dos.empty() && dos[0] == '\\' ? "C:" + dos : dos;
}

std::string AbsoluteHostPath(std::string_view hostPath) {
    std::string joined;
    if (hostPath.empty() || hostPath[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) {
            joined = cwd;
        }
        joined += '/';
    }
    joined += hostPath;

    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string absolute;
    for (const auto& part : parts) {
        absolute += '/';
        absolute += part;
    }
    return absolute.empty() ? "/" : absolute;
}
