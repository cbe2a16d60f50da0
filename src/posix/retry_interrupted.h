// A system call that a signal interrupts before it has done anything fails
// with EINTR and is simply made again: the one retry loop of the POSIX host
// and the build step. src/posix holds such header-only helpers for the POSIX
// system calls, which the POSIX host and the tools may include.
#pragma once

#include <cerrno>

// Makes call() until it does not fail with EINTR, and returns what it
// returned last (with errno as that call left it).
template <typename Call>
auto RetryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) {
            return result;
        }
    }
}
