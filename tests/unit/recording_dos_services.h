// A DosServices double for tests: installs itself behind DOS3Call, records
// every call with its registers as they came in and as they went out, and
// hands each call on to the services that were installed before it (the
// host services, normally). Answers can be scripted per call.
//
//     RecordingDosServices dos;                 // installed until destroyed
//     dos.withoutLongNames = true;              // 71xxh answers 7100h
//     FileRead(handle, buffer, 5000);
//     EXPECT_EQ(dos.calls[0].in.ax, DosAx(DosRead));
//     EXPECT_EQ(dos.calls[0].in.cx, 5000);
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_services.h"

class RecordingDosServices : public DosServices {
public:
    struct Call {
        DosRegisters in;   // registers as the caller set them
        DosRegisters out;  // registers as the service left them
        std::string path;  // the NUL-terminated path of a path service, else empty

        uint8_t Function() const { return DosFunctionOf(in.ax); }
    };

    // Called before a call is handed on; returning true means the script
    // answered it (set out.ax, out.carry ...) and the inner services are
    // not called.
    std::function<bool(DosRegisters&)> script;
    // When set, every long-name service answers AX = 7100h with carry set.
    bool withoutLongNames = false;

    std::vector<Call> calls;

    RecordingDosServices() : inner_(SetDosServices(this)) {}
    ~RecordingDosServices() override { SetDosServices(inner_); }
    RecordingDosServices(const RecordingDosServices&) = delete;
    RecordingDosServices& operator=(const RecordingDosServices&) = delete;

    void Call(DosRegisters& registers) override {
        struct Call call{registers, {}, PathOf(registers)};
        if (withoutLongNames && DosFunctionOf(registers.ax) == DosLongName) {
            registers.ax = DosLongNamesMissing;
            registers.carry = true;
        } else if (!(script && script(registers))) {
            inner_->Call(registers);
        }
        call.out = registers;
        calls.push_back(call);
    }

    // The calls of one function (AH), in order.
    std::vector<struct Call> CallsOf(uint8_t function) const {
        std::vector<struct Call> found;
        for (const auto& call : calls) {
            if (call.Function() == function) {
                found.push_back(call);
            }
        }
        return found;
    }

    // The AX value of every call in order: a compact picture of a sequence.
    std::vector<uint16_t> Functions() const {
        std::vector<uint16_t> functions;
        for (const auto& call : calls) {
            functions.push_back(call.in.ax);
        }
        return functions;
    }

    DosServices& Inner() { return *inner_; }

private:
    // The path that a path service carries: DS:SI for 716Ch and 7160h,
    // DS:DX for the others that take one.
    static std::string PathOf(const DosRegisters& r) {
        const void* text = nullptr;
        switch (DosFunctionOf(r.ax)) {
        case DosLongName:
            text = (r.ax == DosLongOpen || r.ax == DosLongFullPath) ? r.dsSi : r.dsDx;
            if (r.ax == DosLongFindClose) {
                text = nullptr;
            }
            break;
        case DosCreate: case DosOpen: case DosMakeDirectory: case DosChangeDirectory: case DosFindFirst:
            text = r.dsDx;
            break;
        default:
            break;
        }
        return text ? std::string(static_cast<const char*>(text)) : std::string();
    }

    DosServices* inner_;
};
