// A DOS-services double for the decoder's tests and its fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos_services.h"

// Two files held in memory behind the DOS services: reads (3Fh) of
// InputHandle come from input, writes (40h) to OutputHandle are appended to
// output. Every transfer's size is recorded, reads as positive and writes
// as negative numbers, in order. writeLimit makes the disk full there. It
// stands in front of the services in place for its lifetime.
class MemoryFiles : public DosServices {
public:
    static constexpr int16_t InputHandle = 5;
    static constexpr int16_t OutputHandle = 6;

    std::vector<uint8_t> input;
    size_t inputPos = 0;
    std::vector<uint8_t> output;
    size_t writeLimit = SIZE_MAX;
    std::vector<long> transfers;

    MemoryFiles() : inner_(SetDosServices(this)) {}
    ~MemoryFiles() override { SetDosServices(inner_); }
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    void Call(DosRegisters& r) override {
        const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
        if (function == 0x3F && r.bx == InputHandle) {
            const size_t n = std::min<size_t>(r.cx, input.size() - inputPos);
            std::memcpy(r.dsDx, input.data() + inputPos, n);
            inputPos += n;
            transfers.push_back(static_cast<long>(r.cx));
            r.ax = static_cast<uint16_t>(n);
            r.carry = false;
        } else if (function == 0x40 && r.bx == OutputHandle) {
            const size_t n = std::min<size_t>(r.cx, writeLimit - output.size());
            const auto* bytes = static_cast<const uint8_t*>(r.dsDx);
            output.insert(output.end(), bytes, bytes + n);
            transfers.push_back(-static_cast<long>(r.cx));
            r.ax = static_cast<uint16_t>(n);
            r.carry = false;
        } else {
            r.ax = 6;  // invalid handle
            r.carry = true;
        }
    }

private:
    DosServices* inner_;
};
