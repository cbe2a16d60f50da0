// The handler of an exception that nobody catches. The C++ library's own
// prints the exception's type, and its demangler is about 50 KB of the
// static stub. The program catches every exception it throws (the abort
// frame), so a plain abort serves, as it does after a failed allocation.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
