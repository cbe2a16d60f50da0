/*
 * Holds one snapshot of the environment, taken during static initialisation and replaced whole on
 * a reread; queries just return its field.
 */
#include "hosts/posix/host_settings.h"

#include <cstdlib>
#include <cstring>

namespace {

struct HostSettings {
    bool longNamesWithdrawn;
};

HostSettings Read() {
    const char* longNames = std::getenv("SFX_LONG_NAMES");
    // Exactly "0" withdraws them; unset, empty or "00" does not.
    return {longNames != nullptr && std::strcmp(longNames, "0") == 0};
}

HostSettings settings = Read();

}  // namespace

bool LongNamesWithdrawn() {
    return settings.longNamesWithdrawn;
}

void RereadHostSettings() {
    settings = Read();
}
