// The DOS-services contract suite (dos_contract_test.cpp) runs the same
// cases over every implementation of the services: each gives a
// ContractHost, and each test program instantiates the suite with the
// hosts it has: INSTANTIATE_TEST_SUITE_P(Name, DosContract, Values(ContractHostMaker{...})).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/dos_services.h"

// Where an implementation answers otherwise than the contract: the suite
// passes over those cases for a host that names the exception, and says so.
enum class ContractException {
    // The memory tree has no links: nothing to keep the old data by.
    NoLinks,
    // The Windows lane has no full disk to be had.
    NoFullDisk,
};

// An implementation of the services under the suite, with a scratch folder
// of its own and ways to make and look at files behind the services' back.
// Paths are DOS-form, as the services take them.
class ContractHost {
public:
    virtual ~ContractHost() = default;
    virtual DosServices& Services() = 0;
    virtual bool Has(ContractException) const { return false; }

    // The scratch folder, empty at the start: its full path as 7160h
    // answers it, with no separator at its end.
    virtual std::string Folder() const = 0;

    // Behind the services' back.
    virtual void PutFile(const std::string& path, const std::string& bytes, bool readOnly = false) = 0;
    virtual void PutFolder(const std::string& path) = 0;
    // The file's bytes; false when there is no file by that name.
    virtual bool GetFile(const std::string& path, std::string& bytes) = 0;
    // The number of names in a folder.
    virtual size_t NamesIn(const std::string& folder) = 0;
    // Gives existing a second name; false where there are no links.
    virtual bool PutHardLink(const std::string& existing, const std::string& link) = 0;

    // Long names withdrawn, or back, as the program's environment does it.
    virtual void LongNames(bool present) = 0;
    // The unzip gives up the file open on handle (HostServices::FileAbandoned).
    virtual void Abandon(uint16_t handle) = 0;
    // A file opened for writing (its handle) on a disk with at most a few
    // bytes left; 0 where the host has none.
    virtual uint16_t OpenOnFullDisk() = 0;
};

// How a test gets its host, and the host's name for the tests' names.
struct ContractHostMaker {
    const char* name;
    std::unique_ptr<ContractHost> (*make)();
};

inline void PrintTo(const ContractHostMaker& maker, std::ostream* out) {
    *out << maker.name;
}

// Each test gets a fresh host. The disk transfer area and the current
// folder, which the services keep across calls, are put back after it.
class DosContract : public testing::TestWithParam<ContractHostMaker> {
protected:
    void SetUp() override;
    void TearDown() override;

    DosServices& Services() { return host_->Services(); }
    // A path in the scratch folder ("\" between the names).
    std::string In(const std::string& name) const { return host_->Folder() + "\\" + name; }

    DosRegisters Call(DosRegisters r);
    DosRegisters PathCall(uint16_t ax, const std::string& path, uint16_t cx = 0, uint16_t dx = 0);
    DosRegisters HandleCall(uint16_t ax, uint16_t handle, uint16_t cx = 0, void* buffer = nullptr,
                            uint16_t dx = 0);
    // 57h on handle: AL (01h sets), the time and date given.
    DosRegisters SetDate(uint16_t handle, uint8_t al, uint16_t time, uint16_t date);
    // 714Eh for path into record (LongFindRecordAt::RecordSize bytes); the
    // search, when found, is left open.
    DosRegisters FindLong(const std::string& path, uint16_t allowed, uint16_t timeForm, uint8_t* record);
    // A file's bytes as the host holds them, "<missing>" when it has none.
    std::string Bytes(const std::string& path);

    std::unique_ptr<ContractHost> host_;

private:
    std::string currentFolder_;
};
