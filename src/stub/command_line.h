// The self-extractor's command line: what a run with arguments is asked to
// do. Parsing is portable (no getopt): every build of the stub shares it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class CommandTask { Unzip, List, Test, Help, Version };

// How existing files are met: as the dialog's check box starts (replaced),
// all replaced (-o), or all kept (-n).
enum class OverwriteChoice { AsDialog, All, Never };

struct CommandLine {
    CommandTask task = CommandTask::Unzip;
    std::optional<std::string> folder;  // -d / --folder, as given (UTF-8)
    OverwriteChoice overwrite = OverwriteChoice::AsDialog;
    bool noRun = false;                 // --no-run
    bool noWait = false;                // --no-wait: the command is started, not waited for
    bool keep = false;                  // --keep: an installer's folder is kept
    bool quiet = false;                 // -q
    unsigned threads = 0;               // -T / --threads: decoding threads (0: as many as the cores)
    std::string error;                  // bad use: what was wrong, else empty
};

// The options after the program's name. Options may come in any order;
// "-d DIR", "-dDIR", "--folder DIR" and "--folder=DIR" name the folder;
// "--" ends the options; "/?" is --help. -T and --threads take their number
// the same ways. Anything else is bad use, told in
// error.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

// True when no argument is an option (none begins with "-", none is "/?"):
// what Windows passes for files dropped on the program, or a shortcut's
// parameter. The program takes no such arguments: on Windows it then shows
// its dialog as if it had none.
bool NamesNoOption(const std::vector<std::string_view>& arguments);

// The most threads -T takes, and the most that its default gives.
constexpr unsigned MostThreads = 64;
constexpr unsigned MostDefaultThreads = 8;

// The decoding threads that line asks for: its -T, else the cores the
// process may use (usable_cores.h), at most MostDefaultThreads.
unsigned ThreadsFor(const CommandLine& line);

// The --help text for the program called program ("/?" is --help too).
std::string UsageText(std::string_view program);
