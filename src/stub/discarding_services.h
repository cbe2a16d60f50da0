// DOS services that write nothing, for the command line's --list and
// --test: the program runs its whole unzip, decoding every entry and
// comparing its CRC-32, while every file it creates is a sink.
//
// Reads, seeks and opens for reading go to the services behind; an open
// that creates or writes, a write, a folder made and a date set on a sink
// succeed without touching anything. The program then never finds a file
// of its own making, exactly as if the folder were empty. A path that the
// host would refuse to create (target_check.h) is refused here as well,
// with the same error, so that what an unzip would not write is told. A
// path holding a name too long for a host folder is taken, and its sink
// (or the folder reported as made) marked: an unzip would stop there, the
// listing says so.
// A closed sink's handle is given out again: an archive of any number of
// entries holds only a few sinks open at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_services.h"

// What the program wrote into one sink, reported when it closes it; a
// folder made is reported in the same shape (its path and mark only).
struct DiscardedFile {
    std::string path;   // as the program named it (DOS set)
    uint64_t size = 0;  // bytes written
    uint16_t date = 0;  // DOS packed date and time, as 5701h set them
    uint16_t time = 0;
    bool nameTooLong = false;  // a name on its path is longer than a host folder holds
};

class DiscardingServices final : public DosServices {
public:
    // closed: a sink closed; made: a folder "made" (its path, its mark; no
    // size, no date).
    DiscardingServices(DosServices& behind, std::function<void(const DiscardedFile&)> closed,
                       std::function<void(const DiscardedFile&)> made = {});
    void Call(DosRegisters& registers) override;

private:
    void OpenSink(DosRegisters& r, const char* path);
    DiscardedFile* Sink(uint16_t handle);

    DosServices& behind_;
    std::function<void(const DiscardedFile&)> closed_;
    std::function<void(const DiscardedFile&)> made_;
    std::vector<DiscardedFile> sinks_;  // by handle - FirstSink
    std::vector<bool> open_;
    std::vector<uint16_t> closedHandles_;  // given out again, last closed first
};
