// The Windows host under the DOS-services contract suite, under wine: a
// scratch folder under the current one (the build folder).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos_contract.h"
#include "hosts/windows/windows_dos_services.h"

namespace {

class WindowsContractHost final : public ContractHost {
public:
    WindowsContractHost() : folder_(std::filesystem::current_path() / "dos_contract.scratch") {
        RemoveScratch();
        std::filesystem::create_directories(folder_);
    }
    ~WindowsContractHost() override { RemoveScratch(); }

    DosServices& Services() override { return HostDosServices(); }
    bool Has(ContractException exception) const override {
        return exception == ContractException::NoFullDisk;
    }
    std::string Folder() const override { return folder_.string(); }

    void PutFile(const std::string& path, const std::string& bytes, bool readOnly) override {
        std::ofstream(path, std::ios::binary) << bytes;
        if (readOnly) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
    }
    void PutFolder(const std::string& path) override { std::filesystem::create_directories(path); }
    bool GetFile(const std::string& path, std::string& bytes) override {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return static_cast<bool>(in);
    }
    size_t NamesIn(const std::string& folder) override {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                 std::filesystem::directory_iterator()));
    }
    bool PutHardLink(const std::string& existing, const std::string& name) override {
        std::error_code error;
        std::filesystem::create_hard_link(existing, name, error);
        return !error;
    }
    void LongNames(bool present) override { _putenv(present ? "SFX_LONG_NAMES=" : "SFX_LONG_NAMES=0"); }
    void Abandon(uint16_t handle) override { HostDosFileAbandoned(handle); }
    uint16_t OpenOnFullDisk() override { return 0; }

private:
    // Read-only files are made writable first: Windows removes no other.
    void RemoveScratch() {
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(folder_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
};

std::unique_ptr<ContractHost> MakeWindowsHost() {
    return std::make_unique<WindowsContractHost>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Windows, DosContract,
                         testing::Values(ContractHostMaker{"windows", &MakeWindowsHost}));
