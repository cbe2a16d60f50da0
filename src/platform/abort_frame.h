// The abort frame: a non-local exit point for the core.
//
// Catch runs its body under a frame. When the body returns, Catch returns 0;
// when anything inside it calls Throw, the stack unwinds to the innermost
// Catch, which returns the code that was thrown. Throw is called only from
// core code and caught only in core code, never across a backend callback.
#pragma once

#include <cstdint>

constexpr int16_t AbortCancel = 1;  // the user cancelled a question
constexpr int16_t AbortFail = 2;    // a fatal message was shown, or the user aborted

struct AbortUnwind {
    int16_t code;
};

[[noreturn]] inline void Throw(int16_t code) {
    throw AbortUnwind{code};
}

template <typename Body>
int16_t Catch(Body&& body) {
    try {
        body();
        return 0;
    } catch (const AbortUnwind& unwind) {
        return unwind.code;
    }
}
