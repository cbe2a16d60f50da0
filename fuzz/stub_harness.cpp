/*
 * Runs the self-extractor once inside the test process and aborts the process when the run breaks
 * one of the rules it is held to. RunStub puts the own file into an in-memory tree, installs a
 * host, file services and backend of its own, and calls the program's entry function. Calls from
 * the program's windows pass through WatchingBackend, which tells from the Unzip button when an
 * unzip starts and ends, sets the folder it may write in and fills the outcome. The checks after
 * the run compare that outcome with the global state, so they come before the kept blocks are
 * freed and the previous services put back.
 */
#include "stub_harness.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>

#include "confined_dos_services.h"
#include "formats/little_endian.h"
#include "formats/locator_record.h"
#include "formats/locator_signature.h"
#include "fuzz_host.h"
#include "backends/headless/headless_backend.h"
#include "inflate/inflate.h"
#include "inflate/staging.h"
#include "platform/backend.h"
#include "platform/charsets.h"
#include "platform/dialog_manager.h"
#include "platform/dos_services.h"
#include "platform/memory.h"
#include "platform/process_globals.h"
#include "startup/startup.h"
#include "state/extractor_state.h"
#include "state/text_slots.h"
#include "ui/main_dialog.h"

namespace {

// The record starts at byte 16, which leaves 32 bytes for its signature and fields. A smaller
// image would let the writes in FuzzStubImage and SealFuzzImage run past its end.
constexpr size_t StubImageSize = 48;
constexpr uint64_t CallsPerByte = 8;
// The allowance for small files: a bare stub of 48 bytes gets 1024 + 8 * 48 = 1408 calls.
constexpr uint64_t CallsBase = 1024;

// The run in progress, for the report of a finding.
const StubOutcome* current = nullptr;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    if (current != nullptr) {
        std::fprintf(stderr, "dialog %s, %d unzips, %d failed, exit code %u\n",
                     current->dialogOpened ? "opened" : "not opened", current->unzips,
                     current->failedUnzips, current->exitCode);
        for (const std::string& box : current->boxes) {
            std::fprintf(stderr, "box: %s\n", box.c_str());
        }
    }
    std::abort();
}

// A stream that drops everything: the transcript is not looked at.
class NullBuffer : public std::streambuf {
protected:
    // Handing the character back reports success; an end-of-file value would put the stream into a
    // failed state.
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Hands every call on to the headless backend and watches what a user
// would see: the dialog, the message boxes, and each unzip, which starts
// when the Unzip button is disabled and ends when it is enabled again. An
// unzip that failed has ended the dialog by then (EndDialog takes effect
// when the dialog's loop next looks).
class WatchingBackend : public Backend {
public:
    WatchingBackend(Backend& inner, StubOutcome& outcome, ConfinedDosServices& confined)
        : inner_(inner), outcome_(outcome), confined_(confined) {}

    void DialogOpened(const Window& dialog) override {
        outcome_.dialogOpened = true;
        inner_.DialogOpened(dialog);
    }
    void WindowChanged(const Window& window, WindowChange change) override {
        // The window already carries its new state here, so a disabled button means a start.
        // Enabling it counts as an end only while an unzip is running, so other changes of the
        // button are ignored.
        if (change == WindowChange::Enabled && window.id == IdUnzip && window.parent != nullptr) {
            if (!window.enabled) {
                StartUnzip(*window.parent);
            } else if (unzipping_) {
                EndUnzip(Aborted(*window.parent));
            }
        }
        // Passed on last, so that the permitted folder is set before the inner backend hears of
        // the change.
        inner_.WindowChanged(window, change);
    }
    void Paint(const Window& window) override { inner_.Paint(window); }
    void CursorChanged(StockCursor shape) override { inner_.CursorChanged(shape); }
    int RunMessageBox(const MessageBoxRequest& box) override {
        // Recorded before the box is answered, so that a finding raised meanwhile can still list
        // it.
        outcome_.boxes.emplace_back(box.text);
        return inner_.RunMessageBox(box);
    }
    void ProgramStarted(std::string_view line, std::string_view folder, UINT result) override {
        inner_.ProgramStarted(line, folder, result);
    }
    void DialogEnded(const Window& dialog, int result) override {
        if (unzipping_) {
            Finding("the dialog ended while an unzip was running");
        }
        inner_.DialogEnded(dialog, result);
    }
    void ProcessExit(int code) override { inner_.ProcessExit(code); }
    void WaitForInput(Window& dialog) override { inner_.WaitForInput(dialog); }
    void PollInput() override { inner_.PollInput(); }
    void PumpRunStarting(int run) override { inner_.PumpRunStarting(run); }
    bool KeyDown(int key) override { return inner_.KeyDown(key); }
    ScreenSize Screen() override { return inner_.Screen(); }

private:
    // The folder the unzip may write in is the folder field's text as the
    // user leaves it, in the DOS set, as the program takes it.
    void StartUnzip(const Window& dialog) {
        char folder[PathBufferSize];
        // The limit counts the ending NUL, so at most PathBufferSize - 2 characters of the field
        // are taken.
        lstrcpyn(folder, FindControl(dialog, IdFolderEdit)->text.c_str(), sizeof folder - 1);
        AnsiToOem(folder, folder);
        confined_.SetFolder(folder);
        outcome_.unzipFolder = folder;
        unzipping_ = true;
        // EndUnzip compares against this count to see whether the unzip showed a box of its own;
        // boxes from start-up or an earlier unzip do not count.
        boxesAtStart_ = outcome_.boxes.size();
        ++outcome_.unzips;
    }

    // A walk that failed has said so on the status line and ended the
    // dialog; a run-after command ends it too, after a walk that succeeded.
    static bool Aborted(const Window& dialog) {
        const Window* status = FindControl(dialog, IdStatusLine);
        return dialog.ended && status != nullptr && status->text == TextSlot(UnzipAborted);
    }

    void EndUnzip(bool failed) {
        unzipping_ = false;
        if (outcome_.boxes.size() == boxesAtStart_) {
            Finding("an unzip ended without a message");
        }
        if (failed) {
            ++outcome_.failedUnzips;
            // There is a last box to take, because Finding does not return when none was added.
            outcome_.lastFailure = outcome_.boxes.back();
            outcome_.lastFailureSlot = FailureSlot(outcome_.lastFailure);
        }
    }

    // The walk's message slot whose fixed text begins the message.
    static int FailureSlot(const std::string& text) {
        static const int slots[] = {CreateFailed, MethodUnsupported, CrcMismatch, ZipHeaderInvalid,
                                    FolderCreateFailed, WriteFailed, ReadFailed, IoFailed};
        // The first match wins, so the order matters where one slot's text begins like another's.
        for (int slot : slots) {
            const std::string fixed = TextSlot(slot);
            // A text such as "Cannot write %s" is compared up to "Cannot write "; one without a
            // percent sign is compared whole, since find then returns npos.
            const std::string prefix = fixed.substr(0, fixed.find('%'));
            if (text.compare(0, prefix.size(), prefix) == 0) {
                return slot;
            }
        }
        return -1;
    }

    Backend& inner_;
    StubOutcome& outcome_;
    ConfinedDosServices& confined_;
    bool unzipping_ = false;
    size_t boxesAtStart_ = 0;
};

// Writes lines only for what differs from the dialog as offered, then the presses, then the
// answers. A default StubRun gives "set 106 C:\OUT", "check 111 0" and "press 1".
std::string ScriptFor(const StubRun& run) {
    std::string script;
    if (!run.proposedFolder) {
        script += "set 106 C:\\OUT\n";
    }
    if (!run.overwrite) {
        script += "check 102 0\n";
    }
    if (!run.runAfter) {
        script += "check 111 0\n";
    }
    script += run.twice ? "press 1\npress 1\n" : "press 1\n";
    for (const std::string& answer : run.answers) {
        script += "answer " + answer + "\n";
    }
    return script;
}

// The running program reads its record through OwnLocatorRecord, not from the file, so the fields
// are overwritten in memory for each run. The signature is left alone.
void SetOwnRecord(const LocatorRecord& record) {
    auto& own = const_cast<volatile LocatorRecord&>(OwnLocatorRecord());
    own.headerCrc = record.headerCrc;
    own.headerLength = record.headerLength;
    own.settingsOffset = record.settingsOffset;
    own.endRecordOffset = record.endRecordOffset;
}

// Blocks that the program keeps until the process ends.
uint32_t BlocksKeptToTheEnd() {
    // Between 0 and 2; RunStub adds it to the count taken before the run.
    return (state.textBlock != nullptr ? 1 : 0) + (state.startupMessage != nullptr ? 1 : 0);
}

// The two pointers keep their old values afterwards, so BlocksKeptToTheEnd has to be asked before
// this call.
void FreeWhatTheEndReclaims() {
    CleanUpExtractor();
    if (state.textBlock != nullptr) {
        LocalFree(state.textBlock);
    }
    if (state.startupMessage != nullptr) {
        LocalFree(state.startupMessage);
    }
}

}  // namespace

std::vector<uint8_t> FuzzStubImage() {
    std::vector<uint8_t> image(StubImageSize, 0);
    const char program[] = "MZ orvane fuzz";
    // Copies 14 characters without the NUL, which ends before the record at byte 16.
    std::memcpy(image.data(), program, sizeof program - 1);
    std::memcpy(image.data() + FuzzStubRecordAt, LocatorSignature, sizeof LocatorSignature);
    Put32(image.data() + FuzzStubRecordAt + LocatorCrcOffset, 0xFFFFFFFF);
    return image;
}

void SealFuzzImage(std::vector<uint8_t>& image, LocatorRecord& record) {
    uint8_t* fields = image.data() + FuzzStubRecordAt;
    // The sum is taken with its own field at zero and the other three already filled in; another
    // order would give a different CRC.
    Put32(fields + LocatorCrcOffset, 0);
    Put32(fields + LocatorHeaderLengthOffset, record.headerLength);
    Put32(fields + LocatorSettingsOffsetOffset, record.settingsOffset);
    Put32(fields + LocatorEndRecordOffsetOffset, record.endRecordOffset);
    // A header length beyond the image is cut to the image's size, so that crc32 stays inside the
    // buffer.
    const size_t length = std::min<size_t>(record.headerLength, image.size());
    record.headerCrc = static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(length)));
    // The caller's record gets the same CRC as the image, since RunStub loads that record into the
    // program.
    Put32(fields + LocatorCrcOffset, record.headerCrc);
}

StubOutcome RunStub(const StubRun& run) {
    // Static because the outcome points to it after the return; the next run clears it, so a
    // caller must look at the tree before then.
    static MemoryDosServices tree;
    StubOutcome outcome;
    outcome.tree = &tree;
    current = &outcome;

    tree.Clear();
    tree.withoutLongNames = run.withoutLongNames;
    tree.callLimit = CallsBase + CallsPerByte * run.ownFile.size();
    tree.AddFolder("C:\\SFX");
    tree.AddFolder("C:\\TEMP");
    tree.AddFolder("C:\\WINDOWS");
    tree.AddFile(FuzzOwnPath, run.ownFile, true);
    fuzzHost.files = &tree;
    fuzzHost.version = run.windowsVersion;
    fuzzHost.programsStarted = 0;
    fuzzHost.privateFolders = 0;
    fuzzHost.privateFolder.clear();

    ResetProcessGlobals();  // each run as a new process: a "utf8" file sets the mode for its life
    SetOwnRecord(run.record);
    NullBuffer discard;
    std::ostream transcript(&discard);
    const std::unique_ptr<Backend> headless = CreateHeadlessBackend(ScriptFor(run), transcript);
    ConfinedDosServices confined(tree);
    WatchingBackend watcher(*headless, outcome, confined);
    SetActiveBackend(&watcher);
    DosServices* previous = SetDosServices(&confined);
    HostServices* previousHost = SetHostServices(&FuzzHostServices());

    SetInflateFastPath(!run.codeByCode);
    // Taken after the set-up and just before the program starts, so that the later comparisons
    // show only what the program left behind.
    const uint32_t live = LiveAllocationCount();
    outcome.exitCode = RunSelfExtractor(1);
    // The switch outlives the run, so the fast path is turned on again for whatever decodes next.
    SetInflateFastPath(true);
    if ((!outcome.dialogOpened || outcome.failedUnzips > 0) && outcome.exitCode == ExitSuccess) {
        Finding("a failure ended the program with exit code 0");
    }
    // An installer runs its command whatever the check box says: that is
    // what the user started it for.
    if (!run.runAfter && !state.isInstaller && fuzzHost.programsStarted != 0) {
        Finding("a program was started that the user did not choose");
    }
    // An installer must have made a private folder, and the last unzip must have gone there; one
    // that never unzipped is not judged.
    if (state.isInstaller && outcome.unzips > 0 &&
        (fuzzHost.privateFolders == 0 || outcome.unzipFolder != fuzzHost.privateFolder)) {
        Finding("an installer unzipped into a folder other than the one it made");
    }
    if (outcome.dialogOpened) {
        if (tree.OpenHandles() != 0 || tree.OpenSearches() != 0) {
            Finding("a file handle or search is still open after the program's life");
        }
        // With both the text block and the start-up message held, for example, exactly live + 2
        // blocks are expected.
        if (LiveAllocationCount() != live + BlocksKeptToTheEnd()) {
            Finding("a memory block is still live after the program's life");
        }
    } else if (outcome.boxes.empty()) {
        Finding("the start-up ended without a message");
    }
    FreeWhatTheEndReclaims();
    // Checked on both paths, with or without a dialog, now that nothing may remain above the
    // starting count.
    if (LiveAllocationCount() != live) {
        Finding("a memory block leaked");
    }

    // The watcher and the confined services are locals of this function, so the globals must stop
    // pointing to them before it returns.
    SetHostServices(previousHost);
    SetDosServices(previous);
    SetActiveBackend(nullptr);
    SetCharsetMode(CharsetMode::Classic);  // what runs next (mksfx) starts as a process does
    return outcome;
}
