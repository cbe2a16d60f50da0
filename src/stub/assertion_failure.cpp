// The report of a failed assertion. The program states none (its checks
// of what a file holds are its own, with their messages), but the C
// library's start-up code of a static program refers to the report, and
// the C library's own translates its text through the message catalogues
// and prints it with the wide-character printf: about 27 KB of the static
// stub. This one writes the same facts in English with write() and aborts.
#if !defined(_WIN32)
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void Put(const char* text) {
    if (text != nullptr) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
    }
}

}  // namespace

// As the C library declares it (its header leaves it out under NDEBUG).
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned int line,
                                           const char* function) noexcept;

extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept {
    char number[12];
    char* at = number + sizeof number;
    *--at = '\0';
    do {
        *--at = static_cast<char>('0' + line % 10);
        line /= 10;
    } while (line != 0);
    Put(file);
    Put(":");
    Put(at);
    Put(": ");
    Put(function);
    Put(": Assertion `");
    Put(assertion);
    Put("' failed.\n");
    std::abort();
}
#endif
