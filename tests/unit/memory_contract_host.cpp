// The memory tree of the fuzz targets under the DOS-services contract
// suite: a fresh tree for each test, its scratch folder C:\scratch.
#include <algorithm>

#include "dos_contract.h"
#include "memory_dos_services.h"

namespace {

// Adapts an in-memory DOS tree to the host interface that the contract suite drives. Setup helpers
// write straight into the tree, and the suite's service calls go to that same object, so each side
// sees the other's changes. Paths are made canonical before they are compared with the tree's
// keys.
class MemoryContractHost final : public ContractHost {
public:
    MemoryContractHost() {
        tree_.Clear();
        tree_.AddFolder(Folder().c_str());
    }

    DosServices& Services() override { return tree_; }
    // Claims only NoLinks, in agreement with PutHardLink, which refuses every request.
    bool Has(ContractException exception) const override { return exception == ContractException::NoLinks; }
    std::string Folder() const override { return "C:\\scratch"; }

    void PutFile(const std::string& path, const std::string& bytes, bool readOnly) override {
        tree_.AddFile(path.c_str(), std::vector<uint8_t>(bytes.begin(), bytes.end()), readOnly);
    }
    void PutFolder(const std::string& path) override { tree_.AddFolder(path.c_str()); }
    // Returns false for a missing path or a folder and then leaves bytes as it was; an empty file
    // gives true and empty bytes.
    bool GetFile(const std::string& path, std::string& bytes) override {
        const auto found = tree_.Tree().find(Canonical(path));
        if (found == tree_.Tree().end() || found->second.folder) {
            return false;
        }
        bytes.assign(found->second.data.begin(), found->second.data.end());
        return true;
    }
    size_t NamesIn(const std::string& folder) override {
        const std::string canonical = Canonical(folder);
        return static_cast<size_t>(
            std::count_if(tree_.Tree().begin(), tree_.Tree().end(), [&](const auto& node) {
                // Counts direct children only, files and folders alike: the search starts just
                // past the separator after the folder, so folder/a counts and folder/a/b does not.
                return PathIsInside(node.first, canonical) &&
                       node.first.find('/', canonical.size() + 1) == std::string::npos;
            }));
    }
    bool PutHardLink(const std::string&, const std::string&) override { return false; }
    void LongNames(bool present) override { tree_.withoutLongNames = !present; }
    void Abandon(uint16_t handle) override { tree_.Abandon(handle); }
    uint16_t OpenOnFullDisk() override {
        const std::string path = Folder() + "\\full";
        DosRegisters r;
        r.ax = DosAx(DosCreate);
        // The path is a named local so that this pointer stays valid during the call.
        r.dsDx = const_cast<char*>(path.c_str());
        tree_.Call(r);
        size_t stored = 0;
        for (const auto& node : tree_.Tree()) {
            stored += node.second.data.size();
        }
        // Set after the create call, with the new file in the sum: if the files hold 500 bytes,
        // capacity becomes 600, leaving 100. A failed create returns 0 as the handle, but the
        // limit is still set.
        tree_.capacity = stored + 100;
        return r.carry ? 0 : r.ax;
    }

private:
    std::string Canonical(const std::string& path) const {
        return CanonicalDosPath(path.c_str(), tree_.CurrentFolder());
    }

    MemoryDosServices tree_;
};

std::unique_ptr<ContractHost> MakeMemoryTree() {
    return std::make_unique<MemoryContractHost>();
}

}  // namespace

// Registers the maker's address, so no tree is built at registration.
INSTANTIATE_TEST_SUITE_P(MemoryTree, DosContract,
                         testing::Values(ContractHostMaker{"memory", &MakeMemoryTree}));
