#include "stub/unattended.h"

#include <csignal>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#include <memory>
#include <string>

#include "backends/headless/headless_backend.h"
#include "parallel/parallel_unzip.h"
#include "platform/charsets.h"
#include "platform/dialog_manager.h"
#include "platform/dos_services.h"
#include "platform/host_services.h"
#include "platform/message_queue.h"
#include "platform/shown_text.h"
#include "startup/startup.h"
#include "state/extractor_state.h"
#include "stub/discarding_services.h"
#include "stub/installer.h"
#include "stub/shown_folder.h"
#include "ui/main_dialog.h"

namespace {

constexpr WPARAM HitCaption = 2;

// Ctrl-C, SIGTERM and SIGHUP until the walk has ended: the abort question
// at the next run of the pump, answered Yes (the unzip ends as its abort
// does, with exit code 80). One that no pump took before the walk ended,
// or that comes after it, has the signal's own action.
volatile std::sig_atomic_t interrupted = 0;  // the signal's number
volatile std::sig_atomic_t walkEnded = 0;

void TakeSignalsOwnAction(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

extern "C" void OnInterrupt(int signalNumber) {
    if (walkEnded) {
        TakeSignalsOwnAction(signalNumber);
        return;
    }
    interrupted = signalNumber;
}

void CatchInterrupts() {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        std::signal(signalNumber, OnInterrupt);
    }
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterrupt);
#endif
}

// True when standard output is a terminal, where the line of the file
// being unzipped is kept open for its progress.
bool OutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

// The dialog actions that stand for the options (see the script format in
// backends/headless/script.h). --list and --test unzip into "." through
// sinks, replacing whatever "exists" and never running the command.
std::string ScriptFor(const CommandLine& line) {
    std::string script;
    const bool discards = line.task == CommandTask::List || line.task == CommandTask::Test;
    if (discards) {
        script += "set 106 .\ncheck 102 1\ncheck 111 0\n";
    } else {
        if (line.folder) {
            script += "set 106 " + *line.folder + "\n";
        }
        if (line.overwrite != OverwriteChoice::AsDialog) {
            script += line.overwrite == OverwriteChoice::All ? "check 102 1\n" : "check 102 0\n";
        }
        if (line.noRun) {
            script += "check 111 0\n";
        }
    }
    return script + "press 1\n";
}

// A sink's name as the listing shows it: without the "." folder, with "/"
// between folders, in UTF-8, on one line.
std::string ListedName(const std::string& path) {
    std::string name = path.rfind(".\\", 0) == 0 ? path.substr(2) : path;
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return OneLine(OemToUtf8(name));
}

// The mark of an entry whose target is too long: for the file layer (the
// core then cut it to fit, and the name shown ends in "...") or for a host
// folder. An unzip stops at such an entry with "Can't create output file",
// or "Could not create ..." where a folder on the way cannot be made.
constexpr const char* TooLongMark = "  [too long: an unzip stops here]";

// The name that -l and -t show for a sink or a folder entry's folder
// ("/" after it, as unzip -l shows folders), with the mark when it has one.
std::string ShownName(const DiscardedFile& file, bool folder) {
    return ListedName(file.path) + (state.targetTooLong ? "..." : "") + (folder ? "/" : "") +
           (state.targetTooLong || file.nameTooLong ? TooLongMark : "");
}

// "   123456  2026-12-20 11:31   name", the columns of unzip -l.
std::string ListingLine(const DiscardedFile& file, bool folder) {
    char line[64];
    std::snprintf(line, sizeof line, "%9llu  %04u-%02u-%02u %02u:%02u   ",
                  static_cast<unsigned long long>(file.size), 1980u + (file.date >> 9),
                  (file.date >> 5) & 0x0Fu, file.date & 0x1Fu, file.time >> 11u,
                  (file.time >> 5) & 0x3Fu);
    return line + ShownName(file, folder);
}

// The backend of a command-line run. The headless backend runs the dialog
// actions made from the options (it keeps no transcript); this one
// answers the questions as the options say and prints what a user would
// have seen.
class PlainLineBackend final : public Backend {
public:
    explicit PlainLineBackend(const CommandLine& line)
        : line_(line), headless_(CreateHeadlessBackend(ScriptFor(line), TranscriptWriter())),
          showProgress_(line.task == CommandTask::Unzip && !line.quiet && OutputIsTerminal()) {}

    // What a sink reports when it is closed: a line of the listing, or the
    // name of the file just tested. (It is closed while its entry is the
    // one at hand, whose mark the core keeps.)
    void FileDiscarded(const DiscardedFile& file) {
        ++files_;
        bytes_ += file.size;
        ShowEntry(file, false);
    }

    // A folder "made". Only a folder entry's own folder (the target of the
    // entry at hand is that folder and a separator) that is marked too long
    // is listed, without a size and counted nowhere but among the marked:
    // the listing shows files, as unzip -l's files, and where an unzip
    // stops. (The folders on the way to a file are marked on its line.)
    void FolderMade(const DiscardedFile& folder) {
        if (state.entryPath != folder.path + "\\" || !(state.targetTooLong || folder.nameTooLong)) {
            return;
        }
        DiscardedFile entry = folder;
        entry.date = state.localHeader.date;
        entry.time = state.localHeader.time;
        ShowEntry(entry, true);
    }

    // The entries marked too long, at which an unzip would stop: those the
    // core marked (files and folders) and the entries whose names only are
    // too long for a host folder.
    unsigned long EntriesTooLong() const { return state.targetsTooLong + namesTooLong_; }

    void DialogOpened(const Window& dialog) override {
        dialog_ = &dialog;
        headless_->DialogOpened(dialog);
        if (line_.task == CommandTask::List) {
            PrintLine(stdout, "  Length      Date    Time    Name");
            PrintLine(stdout, "---------  ---------- -----   ----");
        }
    }

    // The status line names each file while the unzip runs, and says
    // "Unzip Aborted" after a failure.
    void WindowChanged(const Window& window, WindowChange change) override {
        headless_->WindowChanged(window, change);
        if (change != WindowChange::Text || window.id != IdStatusLine || window.text.empty()) {
            return;
        }
        if (busy_) {
            if (showProgress_) {
                OpenLine(OneLine(AnsiToUtf8(window.text)));
            } else if (line_.task == CommandTask::Unzip && !line_.quiet) {
                PrintLine(stdout, OneLine(AnsiToUtf8(window.text)));
            }
        } else if (state.exitCode != ExitSuccess) {
            PrintLine(stderr, AnsiToUtf8(window.text));
        }
    }

    void Paint(const Window& window) override { headless_->Paint(window); }

    // The busy cursor goes up as the walk begins: the unzip folder is
    // named before its first file. It goes down when the walk has ended.
    void CursorChanged(StockCursor shape) override {
        busy_ = shape == StockCursor::Wait;
        if (busy_ && folder_.empty()) {
            folder_ = ShownUnzipFolder(state.unzipFolder);
            if (line_.task == CommandTask::Unzip && !line_.quiet) {
                PrintLine(stdout, "Unzipping into " + folder_);
            }
        }
        walked_ = walked_ || (!busy_ && !folder_.empty());
        walkEnded = walked_ ? 1 : 0;
        if (walked_ && interrupted != 0 && !asked_) {
            EndOpenLine();
            TakeSignalsOwnAction(interrupted);
        }
        headless_->CursorChanged(shape);
    }

    // Questions are answered from the options and printed with their
    // answer; a failure goes to standard error, whatever else to standard
    // output (not for --list and --test, whose summary stands for it).
    int RunMessageBox(const MessageBoxRequest& box) override {
        const UINT buttons = box.type & 0x0F;
        int answer = MessageBoxDefaultAnswer(box.type);
        const char* word = nullptr;
        if (buttons == MB_YESNOCANCEL && line_.overwrite == OverwriteChoice::Never) {
            answer = IDNO;
        } else if (buttons == MB_YESNO) {
            answer = interrupted ? IDYES : IDNO;  // the abort question
        }
        if (buttons == MB_YESNOCANCEL || buttons == MB_YESNO) {
            word = answer == IDYES ? "yes" : answer == IDNO ? "no" : "cancel";
        }
        const std::string text = AnsiToUtf8(box.text);
        const bool failed = (box.type & MB_ICONHAND) != 0 || state.exitCode != ExitSuccess;
        // The count after the walk, the final line, says where the files went.
        const bool count = walked_ && !countShown_ && buttons == MB_OK;
        countShown_ = countShown_ || count;
        if (failed) {
            PrintLine(stderr, text);
        } else if (!line_.quiet && line_.task == CommandTask::Unzip) {
            PrintLine(stdout, word != nullptr ? text + " " + word : count ? text + " into " + folder_ : text);
        }
        return answer;
    }

    void ProgramStarted(std::string_view commandLine, std::string_view directory,
                        UINT result) override {
        headless_->ProgramStarted(commandLine, directory, result);
    }

    void DialogEnded(const Window& dialog, int result) override {
        dialog_ = nullptr;
        headless_->DialogEnded(dialog, result);
    }

    // After a run that completed: -l's totals, -t's verdict, and how many
    // entries were marked too long (to standard error: the unzip that -l
    // and -t stand for would fail).
    void ProcessExit(int code) override {
        headless_->ProcessExit(code);
        EndOpenLine();
        if (code != ExitSuccess) {
            return;
        }
        if (line_.task == CommandTask::List) {
            PrintLine(stdout, "---------                     -------");
            char total[64];
            std::snprintf(total, sizeof total, "%9llu                     %lu file%s",
                          static_cast<unsigned long long>(bytes_), files_, files_ == 1 ? "" : "s");
            PrintLine(stdout, total);
        }
        const unsigned long tooLong = EntriesTooLong();
        if (line_.task == CommandTask::Test && !line_.quiet) {
            PrintLine(stdout, std::string("No errors detected in ") + (tooLong > 0 ? "the data of " : "") +
                                  std::to_string(files_) + " file" + (files_ == 1 ? "" : "s") + ".");
        }
        if (tooLong == 1) {
            PrintLine(stderr, "1 entry has a name too long to unzip: an unzip stops there");
        } else if (tooLong > 1) {
            PrintLine(stderr, std::to_string(tooLong) + " entries have names too long to unzip: an unzip stops at the first");
        }
    }

    // On a terminal, the percentage after the name of the file being
    // unzipped, the line written again.
    void ArchiveProgress(int percent) override {
        percent_ = percent;
        if (!openLine_.empty()) {
            std::printf("\r%s  %d%%", openLine_.c_str(), percent);
            std::fflush(stdout);
        }
    }

    void WaitForInput(Window& dialog) override { headless_->WaitForInput(dialog); }

    // Ctrl-C becomes a click on the dialog's title bar: input aimed at the
    // dialog, which asks the abort question while an unzip runs.
    void PollInput() override {
        if (interrupted && !asked_ && dialog_ != nullptr) {
            asked_ = true;
            auto* dialog = const_cast<Window*>(dialog_);
            RECT rect = WindowScreenRect(*dialog);
            PostMessage(dialog, WM_NCLBUTTONDOWN, HitCaption,
                        static_cast<LPARAM>(((rect.left + 1) & 0xFFFF) |
                                            (static_cast<DWORD>((rect.top + 1) & 0xFFFF) << 16)));
        }
        headless_->PollInput();
    }

    void PumpRunStarting(int run) override { headless_->PumpRunStarting(run); }
    bool KeyDown(int virtualKey) override { return headless_->KeyDown(virtualKey); }
    ScreenSize Screen() override { return headless_->Screen(); }

private:
    // The line of a file or a folder entry in -l, or its name in -t; an
    // entry marked for a name too long for a host folder only is counted.
    void ShowEntry(const DiscardedFile& entry, bool folder) {
        namesTooLong_ += entry.nameTooLong && !state.targetTooLong ? 1 : 0;
        if (line_.task == CommandTask::List) {
            PrintLine(stdout, ListingLine(entry, folder));
        } else if (!line_.quiet) {
            PrintLine(stdout, "    testing: " + ShownName(entry, folder));
        }
    }

    // Ends the open progress line, if any.
    void EndOpenLine() {
        if (!openLine_.empty()) {
            std::fputc('\n', stdout);
            std::fflush(stdout);
            openLine_.clear();
        }
    }

    // Prints text on a line of its own (or lines, where it has line
    // feeds), with nothing a terminal would act on.
    void PrintLine(std::FILE* stream, const std::string& text) {
        EndOpenLine();
        std::fputs(ShownLines(text).c_str(), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }

    // Prints text (one line, escaped) and the progress so far, and leaves
    // the line open for the progress to come.
    void OpenLine(const std::string& text) {
        EndOpenLine();
        openLine_ = text;
        if (percent_ >= 0) {
            std::printf("%s  %d%%", text.c_str(), percent_);
        } else {
            std::fputs(text.c_str(), stdout);
        }
        std::fflush(stdout);
    }

    const CommandLine& line_;
    std::unique_ptr<Backend> headless_;
    const Window* dialog_ = nullptr;
    bool busy_ = false;
    bool asked_ = false;
    std::string folder_;       // the unzip folder, once the walk has begun
    bool walked_ = false;      // the walk has ended
    bool countShown_ = false;  // the count after it has been printed
    unsigned long files_ = 0;
    unsigned long namesTooLong_ = 0;  // entries marked for a name too long for a host folder only
    uint64_t bytes_ = 0;
    bool showProgress_;
    std::string openLine_;  // the line of the file being unzipped, on a terminal
    int percent_ = -1;      // the last percentage told
};

}  // namespace

std::optional<DirectAnswer> AnswerWithoutRun(const CommandLine& line, std::string_view program) {
    const std::string name(program);
    if (!line.error.empty()) {
        return DirectAnswer{name + ": " + line.error + " (see --help)\n", true, ExitBadUse};
    }
    if (line.task == CommandTask::Help) {
        return DirectAnswer{UsageText(program), false, ExitSuccess};
    }
    if (line.task == CommandTask::Version) {
        return DirectAnswer{std::string("Orvane Self-Extractor ") + SFX_VERSION + "\n", false, ExitSuccess};
    }
    // The folder goes into the dialog's field, as typed there: one line that
    // the field holds whole.
    if (line.folder && line.folder->find_first_of("\r\n") != std::string::npos) {
        return DirectAnswer{name + ": a folder name cannot hold a line break\n", true, ExitBadUse};
    }
    if (line.folder && Utf8ToAnsi(HostCarriedPath(*line.folder)).size() > static_cast<size_t>(FolderEditLimit)) {
        return DirectAnswer{name + ": the folder name is longer than " + std::to_string(FolderEditLimit) +
                                " characters\n",
                            true, ExitBadUse};
    }
    return std::nullopt;
}

int RunUnattended(const CommandLine& line, std::string_view program) {
    if (const std::optional<DirectAnswer> answer = AnswerWithoutRun(line, program)) {
        std::fputs(answer->text.c_str(), answer->error ? stderr : stdout);
        return answer->exitCode;
    }
    PlainLineBackend backend(line);
    SetActiveBackend(&backend);
    DiscardingServices discarding(
        InstalledDosServices(), [&backend](const DiscardedFile& file) { backend.FileDiscarded(file); },
        [&backend](const DiscardedFile& folder) { backend.FolderMade(folder); });
    DosServices* previous = nullptr;
    if (line.task == CommandTask::List || line.task == CommandTask::Test) {
        previous = SetDosServices(&discarding);
        state.longTargetsGoOn = true;
    }
    // An installer's dialog fixes its folder and command; the options choose
    // them instead: -d a folder the user keeps, a listing none and no run.
    if (previous != nullptr) {
        ChooseInstallerFolder(".", false);
    } else {
        ChooseInstallerFolder(line.folder ? Utf8ToAnsi(*line.folder).c_str() : "", !line.noRun);
    }
    CatchInterrupts();
    // More than one thread: workers decode the entries ahead of the walk.
    const unsigned threads = ThreadsFor(line);
    ParallelUnzip parallel(threads, line.threads != 0);
    EntriesAhead* const sequential = SetEntriesAhead(threads > 1 ? &parallel : nullptr);
    // And the host may complete the output files on writers of its own,
    // one for every two threads (a writer's work is short: a writer each
    // measured no faster).
    if (threads > 1 && line.task == CommandTask::Unzip) {
        InstalledHostServices().CompleteFilesBehind((threads + 1) / 2);
    }
    int code = RunSelfExtractor(1);
    SetEntriesAhead(sequential);
    backend.ProcessExit(code);
    // -l and -t end as the unzip that they stand for would: an entry too
    // long for it is not created (exit 60), though they went past it.
    if (code == ExitSuccess && backend.EntriesTooLong() > 0) {
        code = ExitNotCreated;
    }
    if (previous != nullptr) {
        SetDosServices(previous);
    }
    SetActiveBackend(nullptr);
    // The command that followed the unzip has the same standard streams, so
    // its output passes through; unless --no-wait, its end is waited for
    // and its exit code is the run's.
    // An installer removes its folder once the command has ended, unless the
    // user keeps it (--keep, or -d's folder).
    if (state.isInstaller) {
        return FinishInstaller(code, line.keep || line.folder.has_value(), !line.noWait);
    }
    int commandCode = 0;
    if (code == ExitSuccess && !line.noWait && InstalledHostServices().WaitForStartedProgram(commandCode)) {
        code = commandCode;
    }
    return code;
}

int ExplainUnattendedUse(std::string_view program) {
    const std::string name(program);
    std::fprintf(stderr,
                 "%s is a self-extracting archive. It shows its dialog in a terminal; without\n"
                 "one, run it with options, for example:\n"
                 "  %s -d FOLDER      unzip into FOLDER\n"
                 "  %s -l             list its files\n"
                 "  %s --help         all the options\n",
                 name.c_str(), name.c_str(), name.c_str(), name.c_str());
    return ExitBadUse;
}
