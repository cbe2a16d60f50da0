/*
 * Answers DOS file calls from a map of canonical paths to nodes and a table of open handles. A
 * call that names a path first brings it to the canonical form the map is keyed by, resolved
 * against the current folder. A call that names a handle goes through Lookup and then NodeOf,
 * which leads either to the file in the tree or to a replacement that waits for the close.
 * Register calls report through Succeed or Fail, while searches and full paths return an error
 * code, 0 for success. Clear has to run before the first open, because it makes the root and the
 * handle slots.
 */
#include "memory_dos_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formats/dos_path.h"
#include "formats/path_names.h"

namespace {

// The root is its own parent: "/A" and "/" both give "/", while "/A/B" gives "/A".
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

std::string CanonicalDosPath(const char* dosPath, const std::string& currentFolder,
                             bool wildcardsInLastName) {
    if (!NamesKeepRule(dosPath, wildcardsInLastName)) {
        return {};
    }
    return ResolvedDosPath(dosPath, currentFolder);
}

// A drive is dropped and not treated as absolute, so "C:X" is taken from the current folder, just
// like "X".
std::string ResolvedDosPath(const char* dosPath, const std::string& currentFolder) {
    std::string_view path = dosPath;
    if (HasDrive(path)) {
        path.remove_prefix(2);
    }
    if (path.empty()) {
        return {};
    }
    std::string joined;
    if (!IsSeparator(path[0])) {
        joined = currentFolder + "/";
    }
    joined += path;
    return RootedPath(ResolvedNames(joined, [](char c) { return IsSeparator(c); }));
}

bool PathIsInside(const std::string& path, const std::string& folder) {
    // The root already ends in the separator that the general test looks for after the folder, so
    // it needs a case of its own.
    if (folder == "/") {
        return path.size() > 1;
    }
    // The separator test keeps "/AB" from counting as inside "/A". The length test comes first, so
    // that the index is in range and the folder itself does not count.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The tree, handles, counters and written names start afresh, but capacity, callLimit and
// withoutLongNames keep what the caller set.
void MemoryDosServices::Clear() {
    nodes_.clear();
    nodes_["/"].folder = true;
    currentFolder_ = "/";
    handles_.assign(HandleSlots, Handle{});
    ResetProtocol();
    written_.clear();
    reads = seeks = bytesRead = 0;
}

// Not measured against capacity, which only Write consults, and not entered in written_, so Wrote
// stays false for files laid out beforehand.
void MemoryDosServices::AddFile(const char* path, std::vector<uint8_t> data, bool readOnly) {
    Node& node = nodes_[CanonicalDosPath(path, currentFolder_)];
    node.data = std::move(data);
    node.readOnly = readOnly;
}

void MemoryDosServices::AddFolder(const char* path) {
    nodes_[CanonicalDosPath(path, currentFolder_)].folder = true;
}

// Counts file handles only; OpenSearches gives the searches.
size_t MemoryDosServices::OpenHandles() const {
    return static_cast<size_t>(std::count_if(handles_.begin(), handles_.end(),
                                             [](const Handle& h) { return h.open; }));
}

// Looks up without creating an entry, unlike nodes_[path]. The pointer stays good while other
// entries are added, since a std::map does not move its elements.
MemoryDosServices::Node* MemoryDosServices::Find(const std::string& path) {
    auto found = nodes_.find(path);
    return found == nodes_.end() ? nullptr : &found->second;
}

uint16_t MemoryDosServices::ParentError(const std::string& path) {
    const Node* parent = Find(ParentOf(path));
    return parent != nullptr && parent->folder ? 0 : ErrorPathNotFound;
}

// A file being replaced counts twice until the close, since the old data and the new are both
// held: 100 bytes with 60 written to the replacement make 160.
size_t MemoryDosServices::StoredBytes() const {
    size_t total = 0;
    for (const auto& [path, node] : nodes_) {
        total += node.data.size();
    }
    for (const Handle& handle : handles_) {
        total += handle.open && handle.replacing ? handle.replacement.data.size() : 0;
    }
    return total;
}

MemoryDosServices::Handle* MemoryDosServices::Lookup(uint16_t handle) {
    if (!FileHandleInRange(handle) || !handles_[handle].open) {
        return nullptr;
    }
    return &handles_[handle];
}

// The subscript finds an existing entry: OpenHandle made sure of it, and entries go away only in
// Clear, which drops the handles too.
MemoryDosServices::Node& MemoryDosServices::NodeOf(Handle& handle) {
    return handle.replacing ? handle.replacement : nodes_[handle.path];
}

// Only sets a mark, which Close acts on. A handle without a replacement is unaffected by it, so a
// file newly created by the open stays in the tree with what was written.
void MemoryDosServices::Abandon(uint16_t handle) {
    if (Handle* open = Lookup(handle)) {
        open->abandoned = true;
    }
}

// Opens (or creates) path as the POSIX host's open() would: a missing name
// without create is "file not found" or "path not found", a folder is
// access denied, and so is writing to a read-only file. A writing open that
// empties a file leaves it as it is until the close (Handle::replacing).
bool MemoryDosServices::OpenHandle(DosRegisters& r, const std::string& path, uint8_t access,
                                   bool create, bool mustBeNew, bool truncate) {
    // The handle is found before the tree is touched, so a lack of handles leaves no new file
    // behind.
    const uint16_t handle = FreeFileHandle(r, path.empty(), [&](uint16_t h) { return handles_[h].open; });
    if (handle == 0) {
        return false;
    }
    Node* node = Find(path);
    // A writing open that creates or empties the file makes it anew.
    const bool madeAnew = access != 0 && (node == nullptr || truncate);
    bool replaces = false;
    if (node == nullptr) {
        if (const uint16_t error = ParentError(path)) {
            Fail(r, error);
            return false;
        }
        if (!create) {
            Fail(r, ErrorFileNotFound);
            return false;
        }
        // A new file enters the tree at once, empty, and is written in place: there is no older
        // content to preserve.
        node = &nodes_[path];
    } else if (mustBeNew || node->folder || (access != 0 && node->readOnly)) {
        Fail(r, ErrorAccessDenied);
        return false;
    } else if (truncate && access == 0) {
        node->data.clear();
    } else if (truncate) {
        // The old node stays visible to searches and other handles. The replacement starts as an
        // empty Node, so the old date and time are not carried over.
        replaces = true;
    }
    if (madeAnew) {
        written_.insert(path);
    }
    handles_[handle] = Handle{true, path, access, 0, replaces, false, {}};
    Succeed(r, handle);
    return true;
}

void MemoryDosServices::ExtendedOpen(DosRegisters& r, uint8_t access, bool create, uint16_t ifExists) {
    const std::string path = CanonicalDosPath(static_cast<const char*>(r.dsSi), currentFolder_);
    // Taken before the open, which may itself create the file and so hide the difference between
    // created and opened.
    const bool existed = !path.empty() && Find(path) != nullptr;
    if (OpenHandle(r, path, access, create, ifExists == 0, ifExists == 2)) {
        // CX tells what was done: 1 opened, 2 created, 3 replaced. With ifExists 2, a missing file
        // gives 2 and an existing one 3.
        r.cx = !existed ? 2 : ifExists == 2 ? 3 : 1;
    }
}

void MemoryDosServices::Create(DosRegisters& r) {
    OpenHandle(r, CanonicalDosPath(static_cast<const char*>(r.dsDx), currentFolder_), 2, true, false,
               true);
}

// Neither creates nor empties, so a file opened this way for writing is changed in place and not
// entered in written_.
void MemoryDosServices::Open(DosRegisters& r, uint8_t access) {
    OpenHandle(r, CanonicalDosPath(static_cast<const char*>(r.dsDx), currentFolder_), access, false,
               false, false);
}

void MemoryDosServices::Close(DosRegisters& r) {
    Handle* handle = Lookup(r.bx);
    if (handle == nullptr) {
        Fail(r, ErrorInvalidHandle);
        return;
    }
    // The whole node is moved in, so data, date and time change together. An abandoned replacement
    // is dropped by the reset below.
    if (handle->replacing && !handle->abandoned) {
        nodes_[handle->path] = std::move(handle->replacement);
    }
    *handle = Handle{};
    Succeed(r, 0);
}

// Callers raise their counter first, so the current call is included: with a limit of 100, the
// 101st ends the process. Calls that fail count too.
void MemoryDosServices::CountCall() {
    if (reads + seeks > callLimit) {
        std::fprintf(stderr, "no progress: %llu reads and %llu seeks, %llu bytes read\n",
                     static_cast<unsigned long long>(reads), static_cast<unsigned long long>(seeks),
                     static_cast<unsigned long long>(bytesRead));
        std::abort();
    }
}

void MemoryDosServices::Read(DosRegisters& r) {
    ++reads;
    CountCall();
    Handle* handle = Lookup(r.bx);
    if (handle == nullptr || handle->access == 1) {
        Fail(r, handle ? ErrorAccessDenied : ErrorInvalidHandle);
        return;
    }
    const std::vector<uint8_t>& data = NodeOf(*handle).data;
    size_t count = 0;
    // A position at or past the end is no error: the read succeeds with 0 bytes. In a 10-byte file
    // at position 8, a request for 100 gives 2, and the next one 0.
    if (handle->position < static_cast<int64_t>(data.size())) {
        count = std::min<size_t>(r.cx, data.size() - static_cast<size_t>(handle->position));
        std::memcpy(r.dsDx, data.data() + handle->position, count);
    }
    handle->position += static_cast<int64_t>(count);
    bytesRead += count;
    Succeed(r, static_cast<uint16_t>(count));
}

// CX = 0 sets the file's length to the position; a write past the tree's
// capacity stores what fits, with carry clear.
void MemoryDosServices::Write(DosRegisters& r) {
    Handle* handle = Lookup(r.bx);
    if (handle == nullptr || handle->access == 0) {
        Fail(r, handle ? ErrorAccessDenied : ErrorInvalidHandle);
        return;
    }
    std::vector<uint8_t>& data = NodeOf(*handle).data;
    const auto position = static_cast<size_t>(handle->position);
    if (r.cx == 0) {
        data.resize(position);
        Succeed(r, 0);
        return;
    }
    const size_t stored = StoredBytes();
    // Only bytes beyond the present end need room, including a gap left by a seek past the end.
    // With 10 bytes held, writing 5 at position 8 grows the file by 3.
    const size_t grows = position + r.cx > data.size() ? position + r.cx - data.size() : 0;
    size_t count = r.cx;
    if (stored + grows > capacity) {
        // The test keeps the unsigned subtraction from wrapping when AddFile has already put the
        // tree over capacity.
        const size_t room = capacity > stored ? capacity - stored : 0;
        // Overwriting needs no room. With capacity 100, 95 stored and a 10-byte file at position
        // 8, a write of 20 stores 10 + 5 - 8 = 7 bytes: 2 overwritten and 5 added.
        count = data.size() + room > position ? std::min<size_t>(r.cx, data.size() + room - position) : 0;
    }
    if (position + count > data.size()) {
        data.resize(position + count);
    }
    std::memcpy(data.data() + position, r.dsDx, count);
    handle->position += static_cast<int64_t>(count);
    Succeed(r, static_cast<uint16_t>(count));
}

void MemoryDosServices::Seek(DosRegisters& r) {
    ++seeks;
    CountCall();
    Handle* handle = Lookup(r.bx);
    const auto origin = static_cast<uint8_t>(r.ax & 0xFF);
    if (handle == nullptr || origin > 2) {
        Fail(r, handle ? ErrorInvalidFunction : ErrorInvalidHandle);
        return;
    }
    const auto bits = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    // From the start the distance is unsigned, otherwise signed: FFFF:FFFE means 4294967294 from
    // the start but -2 from the position or the end.
    const int64_t offset = origin == 0 ? static_cast<int64_t>(bits) : static_cast<int32_t>(bits);
    const int64_t base = origin == 0 ? 0
                         : origin == 1 ? handle->position
                                       : static_cast<int64_t>(NodeOf(*handle).data.size());
    // The 64-bit sum cannot wrap, so both ends of the 32-bit range can be tested. A failed seek
    // leaves the position alone, and one past the end is allowed.
    if (base + offset < 0 || base + offset > 0xFFFFFFFFll) {
        Fail(r, ErrorSeek);
        return;
    }
    handle->position = base + offset;
    // The new position goes back in DX:AX: 0x12345 gives DX = 1 and AX = 0x2345.
    r.dx = static_cast<uint16_t>(static_cast<uint64_t>(handle->position) >> 16);
    Succeed(r, static_cast<uint16_t>(handle->position));
}

void MemoryDosServices::SetDateTime(DosRegisters& r) {
    Handle* handle = Lookup(r.bx);
    if ((r.ax & 0xFF) != 0x01 || handle == nullptr) {
        Fail(r, handle ? ErrorInvalidFunction : ErrorInvalidHandle);
        return;
    }
    // On a replacing handle the stamp goes to the replacement and reaches the tree at the close.
    // Later writes do not alter it.
    Node& node = NodeOf(*handle);
    node.time = r.cx;
    node.date = r.dx;
    Succeed(r, 0);
}

void MemoryDosServices::MakeDirectory(DosRegisters& r) {
    const std::string path = CanonicalDosPath(static_cast<const char*>(r.dsDx), currentFolder_);
    if (path.empty()) {
        Fail(r, ErrorPathNotFound);
    } else if (Find(path) != nullptr) {
        // An existing name is refused whether it is a file or a folder; the root is refused here
        // too.
        Fail(r, ErrorAccessDenied);
    } else if (const uint16_t error = ParentError(path)) {
        Fail(r, error);
    } else {
        nodes_[path].folder = true;
        Succeed(r, 0);
    }
}

void MemoryDosServices::ChangeDirectory(DosRegisters& r) {
    const std::string path = CanonicalDosPath(static_cast<const char*>(r.dsDx), currentFolder_);
    const Node* node = path.empty() ? nullptr : Find(path);
    if (node == nullptr || !node->folder) {
        Fail(r, ErrorPathNotFound);
        return;
    }
    // Set only to a folder found in the tree, in canonical form, which resolving relative paths
    // relies on.
    currentFolder_ = path;
    Succeed(r, 0);
}

// The first entry that a path names, its last component perhaps holding the
// wildcards * and ? (matched without regard to case, "*.*" matching every
// name). Folders count only when the attributes allow them.
uint16_t MemoryDosServices::FindEntry(const char* dosPath, uint8_t allowed, std::string& name,
                                      const Node*& found) {
    const std::string path = CanonicalDosPath(dosPath, currentFolder_, true);
    if (path.empty() || path == "/") {
        return ErrorPathNotFound;
    }
    const std::string base = BaseOf(path);
    auto qualifies = [allowed](const Node& node) {
        return !node.folder || (allowed & AttributeDirectory) != 0;
    };
    if (base.find_first_of("*?") == std::string::npos) {
        const Node* node = Find(path);
        if (node == nullptr) {
            return ParentError(path) ? ErrorPathNotFound : ErrorFileNotFound;
        }
        // Both results are filled in even when the attributes then rule the entry out, so a caller
        // must check the returned code first.
        name = base;
        found = node;
        return qualifies(*node) ? 0 : ErrorFileNotFound;
    }
    const std::string parent = ParentOf(path);
    const Node* folder = Find(parent);
    if (folder == nullptr || !folder->folder) {
        return ErrorPathNotFound;
    }
    const std::string pattern = base == "*.*" ? "*" : base;
    const std::string prefix = parent == "/" ? "/" : parent + "/";
    // Keys sharing a prefix lie together in the sorted map, so the walk starts at the first and
    // stops at the first that differs. For "/A/" it meets "/A/B" and "/A/B/C" and ends at "/A0".
    // The match returned is the first in byte order.
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) {
            break;
        }
        const std::string child = it->first.substr(prefix.size());
        // The root's own key leaves an empty name when the root is searched, and a further slash
        // marks something deeper than a direct child.
        if (child.empty() || child.find('/') != std::string::npos ||
            !MatchesWildcards(pattern, child) || !qualifies(it->second)) {
            continue;
        }
        name = child;
        found = &it->second;
        return 0;
    }
    // A pattern without a match gives this code, whereas a plain name that is missing gives
    // ErrorFileNotFound.
    return ErrorNoMoreFiles;
}

namespace {

uint8_t AttributesOf(const MemoryDosServices::Node& node) {
    return node.folder ? AttributeDirectory
                       : node.readOnly ? AttributeReadOnly | AttributeArchive : AttributeArchive;
}

}  // namespace

// The tree keeps only a DOS date and time, as the write time: the long-name
// record shows it when asked for DOS times, and no 64-bit file times.
uint16_t MemoryDosServices::FindFirst(const char* dosPath, uint8_t allowed, bool, DosFoundEntry& found) {
    std::string name;
    const Node* node = nullptr;
    if (const uint16_t error = FindEntry(dosPath, allowed, name, node)) {
        return error;
    }
    found.longName = name;
    found.shortName = name;
    found.attributes = AttributesOf(*node);
    // While a replacement is being written, this is still the old file's size.
    found.size = node->data.size();
    found.write.date = node->date;
    found.write.time = node->time;
    return 0;
}

// 7160h: all forms give "C:" and the canonical path with backslashes. The
// short and long forms need the name to exist.
uint16_t MemoryDosServices::FullPath(const char* dosPath, uint8_t form, std::string& answer) {
    const std::string path = CanonicalDosPath(dosPath, currentFolder_);
    if (path.empty()) {
        return ErrorPathNotFound;
    }
    // Form 0 works on the text alone, so it also answers for names not in the tree.
    if (form != 0 && Find(path) == nullptr) {
        return ParentError(path) ? ErrorPathNotFound : ErrorFileNotFound;
    }
    // The drive asked with is not kept: "D:\X" comes back as "C:\X".
    answer = "C:" + path;
    std::replace(answer.begin(), answer.end(), '/', '\\');
    return 0;
}
