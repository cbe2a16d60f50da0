// Part of every test program that runs over the host: installs the POSIX
// host before the tests run, as the program does at start-up.
#include "hosts/posix/posix_host.h"

namespace {

const bool hostInstalled = [] {
    InstallPosixHost();
    return true;
}();

}  // namespace
