#include "stub/shown_folder.h"

#include "platform/charsets.h"
#include "platform/shown_text.h"
#ifdef _WIN32
#include "fileio/file_layer.h"
#include "state/extractor_state.h"
#else
#include "hosts/posix/host_paths.h"
#endif

std::string ShownUnzipFolder(const char* dosFolder) {
    const std::string folder = dosFolder[0] != 0 ? dosFolder : ".";
#ifdef _WIN32
    char full[PathBufferSize] = {};
    PathLongForm(full, folder.c_str());
    return OneLine(OemToUtf8(full));
#else
    const std::string host = HostPathFromDos(folder);
    return OneLine(host.empty() ? OemToUtf8(folder) : AbsoluteHostPath(host));
#endif
}
