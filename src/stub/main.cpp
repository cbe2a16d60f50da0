// The task start-up: installs the host and puts the progress watch in
// front of its DOS services. With arguments the program runs its unattended
// command line (on Windows only with options: names alone, such as a file
// dropped on it, count as no arguments); without, it picks the backend (a
// script, the terminal), runs the self-extractor, reports the exit code as
// the last event and ends the process with it (10 at once for a script
// with a malformed line). Where no backend fits (no script and no usable
// terminal) it says how to run it unattended.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/path_base_name.h"
#ifdef _WIN32
#include "hosts/windows/windows_host.h"
#else
#include "hosts/posix/posix_host.h"
#endif
#include "platform/dos_services.h"
#include "platform/shown_text.h"
#include "startup/startup.h"
#include "state/exit_codes.h"
#include "state/own_locator_record.h"
#include "stub/backend_selection.h"
#include "stub/command_line.h"
#include "stub/installer.h"
#include "stub/progress_watch.h"
#include "stub/unattended.h"
#include "stub/windows_console.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    InstallWindowsHost();
#else
    InstallPosixHost();
#endif
    // The file's name, as the messages show it: a name from a download can
    // hold anything.
    const std::string program = OneLine(argc > 0 ? PathBaseName(argv[0]) : "sfx");
    ProgressWatch progress(InstalledDosServices(), OwnLocatorRecord().headerLength);
    SetDosServices(&progress);
#ifdef _WIN32
    // Windows' own form of the arguments: argv holds the code page's.
    const std::vector<std::string> wideArguments = WindowsArguments();
    const std::vector<std::string_view> arguments(wideArguments.begin(), wideArguments.end());
    // Started from Explorer or a shortcut there is no console: what the
    // command line answers by itself (bad use, the help) goes to a box.
    const bool console = AttachParentConsole();
    if (!arguments.empty() && !NamesNoOption(arguments)) {
        const CommandLine line = ParseCommandLine(arguments);
        if (const std::optional<DirectAnswer> answer = AnswerWithoutRun(line, program); answer && !console) {
            ShowInMessageBox(answer->text, answer->error);
            return answer->exitCode;
        }
        return RunUnattended(line, program);
    }
#else
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!arguments.empty()) {
        return RunUnattended(ParseCommandLine(arguments), program);
    }
#endif
    bool scriptRuns = true;
    Backend* backend = SelectBackend(scriptRuns);
    if (backend == nullptr) {
        return ExplainUnattendedUse(program);
    }
    // A script that cannot run as written is bad use: nothing runs, rather
    // than a run without its actions that would end as a success.
    if (!scriptRuns) {
        backend->ProcessExit(ExitBadUse);
        return ExitBadUse;
    }
    const int code = FinishInstaller(RunSelfExtractor(1), false, true);
    backend->ProcessExit(code);
    return code;
}
