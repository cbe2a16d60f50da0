#include "stub/usable_cores.h"

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>

#include <bit>
#endif

unsigned UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
#elif defined(_WIN32)
    // The mask names the cores of the process's processor group (at most
    // 64), which is where its threads run.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        const int count = std::popcount(static_cast<unsigned long long>(process));
        return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
#endif
    return 1;
}
