// The record of the files this process wrote (written_files.h).
#include "platform/written_files.h"

#include "platform/process_globals.h"

#include <cstddef>
#include <unordered_set>

namespace {

// Hashed, not ordered: a record is taken at every file's close, and an
// unzip may close a hundred thousand.
struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const noexcept {
        return static_cast<std::size_t>(identity.file * 0x9E3779B97F4A7C15ull ^ identity.volume);
    }
};

struct SameIdentity {
    bool operator()(const FileIdentity& a, const FileIdentity& b) const noexcept {
        return a.volume == b.volume && a.file == b.file;
    }
};

std::unordered_set<FileIdentity, IdentityHash, SameIdentity>& Written() {
    static std::unordered_set<FileIdentity, IdentityHash, SameIdentity> written;
    return written;
}

}  // namespace

void RememberWrittenFile(const FileIdentity& identity) {
    Written().insert(identity);
}

bool WrittenHere(const FileIdentity& identity) {
    return Written().count(identity) != 0;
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
