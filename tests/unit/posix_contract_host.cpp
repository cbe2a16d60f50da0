// The POSIX host under the DOS-services contract suite, in a scratch folder
// under the system's temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos_contract.h"
#include "hosts/posix/host_paths.h"
#include "hosts/posix/host_settings.h"
#include "hosts/posix/posix_host.h"
#include "scratch_folder.h"

namespace {

// Gives the contract suite the host's own DOS services, with helpers that prepare and inspect
// files behind their back. The suite names files by DOS paths built on Folder, and the file
// helpers turn them into host paths and go straight to the disk. The suite gets its host from the
// factory function registered at the end.
class PosixContractHost final : public ContractHost {
public:
    DosServices& Services() override { return HostDosServices(); }
    std::string Folder() const override { return DosPathFromHost(scratch_.Path()); }

    void PutFile(const std::string& path, const std::string& bytes, bool readOnly) override {
        const std::string host = HostPathFromDos(path);
        std::ofstream(host, std::ios::binary) << bytes;
        // Permissions change last: the temporary stream has closed the file by now, and an
        // ordinary user could not open a 0444 file for writing.
        if (readOnly) {
            chmod(host.c_str(), 0444);
        }
    }
    void PutFolder(const std::string& path) override {
        std::filesystem::create_directories(HostPathFromDos(path));
    }
    bool GetFile(const std::string& path, std::string& bytes) override {
        std::ifstream in(HostPathFromDos(path), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Buffer iterators leave the stream state alone, so an empty file gives true with no
        // bytes, and one that cannot be opened gives false.
        return static_cast<bool>(in);
    }
    size_t NamesIn(const std::string& folder) override {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(HostPathFromDos(folder)),
                                                 std::filesystem::directory_iterator()));
    }
    bool PutHardLink(const std::string& existing, const std::string& name) override {
        return link(HostPathFromDos(existing).c_str(), HostPathFromDos(name).c_str()) == 0;
    }
    void LongNames(bool present) override {
        if (present) {
            unsetenv("SFX_LONG_NAMES");
        } else {
            setenv("SFX_LONG_NAMES", "0", 1);
        }
        // Comes after the environment change, so that the reread sees it.
        RereadHostSettings();
    }
    void Abandon(uint16_t handle) override { AbandonHostFile(handle); }
    uint16_t OpenOnFullDisk() override {
        DosRegisters r;
        r.ax = DosAx(DosOpen, 1);
        // On Linux this device opens normally but refuses every write for lack of space.
        r.dsDx = const_cast<char*>("/dev/full");
        Services().Call(r);
        return r.carry ? 0 : r.ax;
    }

private:
    ScratchFolder scratch_;
};

std::unique_ptr<ContractHost> MakePosixHost() {
    return std::make_unique<PosixContractHost>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Posix, DosContract, testing::Values(ContractHostMaker{"posix", &MakePosixHost}));
