// The record of the files this process wrote (written_files.h).
#include "platform/written_files.h"

#include "platform/process_globals.h"

#include <set>
#include <utility>

namespace {

std::set<std::pair<uint64_t, uint64_t>>& Written() {
    static std::set<std::pair<uint64_t, uint64_t>> written;
    return written;
}

}  // namespace

void RememberWrittenFile(const FileIdentity& identity) {
    Written().emplace(identity.volume, identity.file);
}

bool WrittenHere(const FileIdentity& identity) {
    return Written().count({identity.volume, identity.file}) != 0;
}

bool AnyFileWritten() {
    return !Written().empty();
}

void ForgetWrittenFiles() {
    Written().clear();
}

namespace {

const GlobalsReset globalsReset(ForgetWrittenFiles);

}  // namespace
