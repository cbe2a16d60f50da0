// The unattended command line: the program's own unzip, driven without a
// dialog. The options become the dialog actions of a headless script (the
// folder, the check boxes, Unzip), run by the headless backend; what a user
// would have seen is printed as plain lines, information to standard
// output and every failure to standard error. The command that follows the
// unzip is waited for (unless --no-wait), and its exit code is the run's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stub/command_line.h"

// What the command line answers without running the self-extractor: bad
// use (its text an error), --help, --version. Nothing when line asks for a
// run.
struct DirectAnswer {
    std::string text;  // UTF-8, ending in a line feed
    bool error;
    int exitCode;
};
std::optional<DirectAnswer> AnswerWithoutRun(const CommandLine& line, std::string_view program);

// Runs the program as line asks and returns its exit code. program is the
// name the usage text shows.
int RunUnattended(const CommandLine& line, std::string_view program);

// Tells, on standard error, how to run the program without a terminal.
// Returns the exit code for that (bad use).
int ExplainUnattendedUse(std::string_view program);
