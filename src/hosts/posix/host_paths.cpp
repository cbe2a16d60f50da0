// Mapping between DOS-form paths and host paths.
#include "hosts/posix/host_paths.h"

#include <unistd.h>

#include <cctype>
#include <vector>

#include "platform/charsets.h"

std::string HostPathFromDos(std::string_view dosPath) {
    return HostPathFromUtf8DosForm(OemToUtf8(dosPath));
}

std::string HostPathFromUtf8DosForm(std::string_view dosPath) {
    if (dosPath.size() >= 2 && dosPath[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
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
