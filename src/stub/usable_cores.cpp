#include "stub/usable_cores.h"

#if defined(__linux__)
#include <sched.h>
#endif

unsigned UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
#endif
    return 1;
}
