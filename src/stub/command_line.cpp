/*
 * Turns the argument list into a CommandLine and supplies the thread count and help text that go
 * with it. ParseCommandLine walks the arguments with an index; the helpers for options with a
 * value return how many arguments they used, so the index moves past the value too. Problems are
 * not thrown but written into error, which ends the walk, so a caller must look at error before it
 * trusts the other fields.
 */
#include "stub/command_line.h"

#include "state/exit_codes.h"
#include "stub/usable_cores.h"

namespace {

// One task at most: -l, -t, --help and --version exclude each other.
void SetTask(CommandLine& line, CommandTask task, std::string_view option) {
    // Unzip doubles as "no task named yet". Repeating one task is accepted, so "-l --list" passes,
    // while "-l -t" is an error.
    if (line.task != CommandTask::Unzip && line.task != task) {
        line.error = "option " + std::string(option) + " cannot be combined with another task";
    }
    line.task = task;
}

void SetOverwrite(CommandLine& line, OverwriteChoice choice) {
    // AsDialog means neither option was seen yet; "-o -o" passes, "-o -n" does not.
    if (line.overwrite != OverwriteChoice::AsDialog && line.overwrite != choice) {
        line.error = "options -o and -n exclude each other";
    }
    line.overwrite = choice;
}

// A flag without a value; false when option is none of them.
bool TakeFlag(CommandLine& line, std::string_view option) {
    // True means only that the option was recognised. A conflict found by SetTask or SetOverwrite
    // still returns true and reaches the caller through error.
    if (option == "-o") {
        SetOverwrite(line, OverwriteChoice::All);
    } else if (option == "-n") {
        SetOverwrite(line, OverwriteChoice::Never);
    } else if (option == "--no-run") {
        line.noRun = true;
    } else if (option == "--no-wait") {
        line.noWait = true;
    } else if (option == "--keep") {
        line.keep = true;
    } else if (option == "-q" || option == "--quiet") {
        line.quiet = true;
    } else if (option == "-l" || option == "--list") {
        SetTask(line, CommandTask::List, option);
    } else if (option == "-t" || option == "--test") {
        SetTask(line, CommandTask::Test, option);
    } else if (option == "-h" || option == "--help" || option == "/?") {
        SetTask(line, CommandTask::Help, option);
    } else if (option == "-V" || option == "--version") {
        SetTask(line, CommandTask::Version, option);
    } else {
        return false;
    }
    return true;
}

// The folder's value: attached ("-dDIR", "--folder=DIR") or the next
// argument. Returns how many arguments the option took.
size_t TakeFolder(CommandLine& line, std::string_view attached, bool hasAttached,
                  const std::vector<std::string_view>& arguments, size_t at) {
    // hasAttached is separate from attached because "--folder=" attaches an empty value, which
    // must not make the next argument the folder. ParseCommandLine refuses the empty name at its
    // end.
    if (hasAttached) {
        line.folder = std::string(attached);
        return 1;
    }
    if (at + 1 >= arguments.size()) {
        line.error = "option " + std::string(arguments[at]) + " needs a folder";
        return 1;
    }
    // The next argument is taken whatever it looks like: "-d -n" names a folder called "-n" and
    // does not set the overwrite choice.
    line.folder = std::string(arguments[at + 1]);
    return 2;
}

// The value of -T or --threads, attached or the next argument: a number
// from 0 to MostThreads. Returns how many arguments the option took.
size_t TakeThreads(CommandLine& line, std::string_view name, std::string_view attached, bool hasAttached,
                   const std::vector<std::string_view>& arguments, size_t at) {
    const std::string option(name);
    if (!hasAttached && at + 1 >= arguments.size()) {
        line.error = "option " + option + " needs a number of threads";
        return 1;
    }
    const std::string_view value = hasAttached ? attached : arguments[at + 1];
    unsigned threads = 0;
    // Three characters are enough for MostThreads and leave room for leading zeros: "007" gives 7,
    // "0007" is refused.
    bool number = !value.empty() && value.size() <= 3;
    for (const char c : value) {
        number = number && c >= '0' && c <= '9';
        // For "12" this goes 0, 1, 12. A character that is no digit may wrap the unsigned sum,
        // which is harmless because number is already false and the sum is then dropped.
        threads = threads * 10 + static_cast<unsigned>(c - '0');
    }
    if (!number || threads > MostThreads) {
        line.error = "option " + option + " takes a number of threads from 0 to " + std::to_string(MostThreads);
    }
    line.threads = number ? threads : 0;
    // "-T8" is one argument, "-T 8" two.
    return hasAttached ? 1 : 2;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    size_t at = 0;
    // Stopping at the first error keeps its message from being replaced by a later one.
    while (at < arguments.size() && line.error.empty()) {
        const std::string_view argument = arguments[at];
        // No plain arguments are taken, so "--" is accepted only as the last argument.
        if (argument == "--") {
            if (at + 1 < arguments.size()) {
                line.error = "unexpected argument " + std::string(arguments[at + 1]);
            }
            break;
        }
        // The exact spellings are tested before the prefixes. Otherwise a bare "-d" would match
        // the "-d" prefix below and count as an attached empty folder instead of taking the next
        // argument.
        if (argument == "-d" || argument == "--folder") {
            at += TakeFolder(line, {}, false, arguments, at);
        } else if (argument.starts_with("--folder=")) {
            // 9 is the length of "--folder="; the 10 used for "--threads=" is found the same way.
            at += TakeFolder(line, argument.substr(9), true, arguments, at);
        } else if (argument.starts_with("-d") && !argument.starts_with("--")) {
            // Everything after "-d" is the folder, so "-dout" names "out".
            at += TakeFolder(line, argument.substr(2), true, arguments, at);
        } else if (argument == "-T" || argument == "--threads") {
            at += TakeThreads(line, argument, {}, false, arguments, at);
        } else if (argument.starts_with("--threads=")) {
            at += TakeThreads(line, "--threads", argument.substr(10), true, arguments, at);
        } else if (argument.starts_with("-T")) {
            at += TakeThreads(line, "-T", argument.substr(2), true, arguments, at);
        } else if (TakeFlag(line, argument)) {
            // Flags must match whole, so short ones cannot be joined: "-oq" falls through to the
            // unknown option.
            ++at;
        } else if (argument.starts_with("-")) {
            line.error = "unknown option " + std::string(argument);
        } else {
            line.error = "unexpected argument " + std::string(argument);
        }
    }
    // Tested after the walk, so only the last folder given counts: an empty one followed by "-d
    // out" passes.
    if (line.error.empty() && line.folder && line.folder->empty()) {
        line.error = "the folder named by -d is empty";
    }
    return line;
}

// An explicit -T wins and may exceed MostDefaultThreads. Without one, or with "-T 0", 4 usable
// cores give 4 threads and 16 give 8.
unsigned ThreadsFor(const CommandLine& line) {
    if (line.threads != 0) {
        return line.threads;
    }
    const unsigned cores = UsableCores();
    return cores < MostDefaultThreads ? cores : MostDefaultThreads;
}

// An empty list gives true as well. "/?" needs its own test because it is the one option without a
// leading "-".
bool NamesNoOption(const std::vector<std::string_view>& arguments) {
    for (const std::string_view argument : arguments) {
        if (argument.starts_with("-") || argument == "/?") {
            return false;
        }
    }
    return true;
}

std::string UsageText(std::string_view program) {
    const std::string name(program);
    std::string text = "Usage: " + name + " [options]\n"
#ifdef _WIN32
           "Run without options, it shows its dialog. With options, from a console\n"
           "(cmd.exe, PowerShell), it unzips, lists or tests its files without a dialog:\n"
#else
           "Run without options in a terminal, it shows its dialog. With options it\n"
           "unzips, lists or tests its files without a dialog:\n"
#endif
           "  -d DIR, --folder DIR  unzip into DIR (default: the folder the dialog proposes)\n"
           "  -o                    replace existing files without asking (the default)\n"
           "  -n                    never replace an existing file\n"
           "  --no-run              do not run the command that follows the unzip\n"
           "  --no-wait             start that command and exit, without waiting for it\n"
           "  --keep                an installer: keep the folder it unzipped into\n"
           "  -q, --quiet           print errors only\n"
           "  -l, --list            list the files: size, date, time, name\n"
           "  -t, --test            check every file's CRC-32, write nothing\n"
           "  -T N, --threads N     decode on N threads (default 0: as many as the cores\n"
           "                        this program may use, at most 8; 1: one, in order)\n"
#ifdef _WIN32
           "  -h, --help, /?        show this text\n"
#else
           "  -h, --help            show this text\n"
#endif
           "  -V, --version         show the version\n"
           "Exit codes (once the command that follows the unzip has run: its own):\n";
    // The list is built from ExitCodeMeanings, so a code added there shows up here. Numbers are
    // right-aligned in four columns: 0 gets three spaces before it, 81 gets two. A code of five
    // digits would make the subtraction wrap.
    for (const ExitCodeMeaning& entry : ExitCodeMeanings) {
        const std::string number = std::to_string(entry.code);
        text += std::string(4 - number.size(), ' ') + number + "  " + entry.meaning + "\n";
    }
    return text;
}
