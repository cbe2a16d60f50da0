// The program's mutable globals, all of them named here, and the one reset
// that tests use to give each test the state of a fresh process.
//
// Put back to their start-up values by ResetProcessGlobals (each by the
// reset registered beside it, in the file that holds it):
//   state/extractor_state.cpp     state, the extractor state (ResetExtractorState)
//   startup/startup.cpp           ownInstance, the program's instance
//   ui/main_dialog.cpp            chosenInstallerFolder, installerRunsCommand
//   archive/entry_extraction.cpp  knownFolder, foldersTakenAsKnown (ForgetKnownFolders)
//   archive/entry_attributes.cpp  the central directory's attribute table (ForgetEntryAttributes)
//   archive/walk_display.cpp      walkDisplay, the display of every walk (none)
//   inflate/inflate.cpp           fastPathEnabled (on)
//   fileio/dos_error.cpp          LastDosError, LastErrno
//   platform/message_queue.cpp    the queue, the pump's runs, the key state (ResetMessageQueue)
//   platform/charsets.cpp         the character-set mode (classic; reset by
//                                 ResetProcessGlobals itself)
//   platform/cursor_keyboard.cpp  the current cursor (the arrow)
//   platform/memory.cpp           the planned allocation failure (none)
//   platform/written_files.cpp    the files this process wrote (ForgetWrittenFiles)
//
// Not reset, and why:
//   archive/program_decoder.cpp   programDecoder: its blocks are the start-up's (or a
//                                 fixture's); each stream sets up what it relies on
//   inflate/crc32.cpp             CrcTable, SliceTable: constant once built
//   platform/memory.cpp           the count of live blocks (a test compares it), each
//                                 thread's kept blocks (a cache)
//   platform/dos_services.cpp, host_services.cpp, null_backend.cpp
//                                 the services, host and backend installed: each test
//                                 installs its own (SetDosServices, SetActiveBackend, ...)
//   archive/entries_ahead.cpp     the entries decoded ahead (installed by the unzip on
//                                 several threads, as services are) and the offset of the
//                                 local header at hand (noted by the walk before each use)
//   ui/output_file_sink.cpp, archive/own_file_source.cpp, the hosts' service objects
//                                 objects that hold no state of their own
//   hosts/posix: module_list.cpp (the loaded modules), time_zone.cpp and local_time.cpp
//                                 (the zone and the last offset), kernel_services.cpp
//                                 (the error mode), private_folder.cpp (the installer's
//                                 folder), winexec.cpp (the child a signal is passed to)
//   hosts/windows: kernel_services.cpp, private_folder.cpp
//                                 facts of the machine, cached, or what one run made and
//                                 cleans up itself
//   backends/terminal: terminal_screen.cpp, terminal_session.cpp; backends/win32:
//   native_dialog.cpp; stub/backend_selection.cpp, stub/unattended.cpp
//                                 a front end's screen and session, set up at each start
//                                 and signal flags, which a test never leaves set
#pragma once

// Puts every global above that has a reset back to its start-up value.
void ResetProcessGlobals();

// Registers the reset of the globals of one file, run by ResetProcessGlobals:
// a file with globals defines one beside them. Only files linked into the
// program register, so a test resets what it links.
class GlobalsReset {
public:
    explicit GlobalsReset(void (*reset)());
};
