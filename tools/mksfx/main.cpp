// mksfx: makes a self-extractor from a ZIP archive or a folder, or shows
// what an existing self-extractor holds.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "make_sfx.h"
#include "messages.h"
#include "progress.h"
#include "refusal.h"
#include "sfx_info.h"

namespace {

constexpr int ExitRefused = 1;
// Kept apart from a refusal, so that a script can tell a mistyped command from an input that was
// turned down.
constexpr int ExitUsage = 2;

const char UsageText[] =
    "Usage: mksfx [options] INPUT -o OUTPUT\n"
    "       mksfx --info FILE\n"
    "\n"
    "Makes the self-extractor OUTPUT from INPUT, a ZIP archive or a folder\n"
    "(whose files are zipped on the way).\n"
    "\n"
    "  -o, --output FILE   the self-extractor to write\n"
    "  --folder DIR        the folder proposed for unzipping (at most 260 bytes)\n"
    "  --run COMMAND       the command offered to run after unzipping (at most 99)\n"
    "  --message TEXT      a message shown when the self-extractor starts (at most 513)\n"
    "  --installer         with --run: an installer, which unzips into a new private\n"
    "                      folder of its own, runs the command there, waits for it\n"
    "                      and removes the folder\n"
    "  --charset SET       the character set of the names and settings: dos (the\n"
    "                      DOS set; refuse what it cannot hold) or utf8; default:\n"
    "                      dos when everything fits it, else utf8. Limits count\n"
    "                      bytes, and a character beyond ASCII takes 2 to 4 in UTF-8\n"
    "  --names cp437       read a ZIP's names without the UTF-8 flag in the DOS set\n"
    "                      (default: those that are well-formed UTF-8 are read so)\n"
    "  --level N           how hard a folder's files are compressed, 1 (fastest) to\n"
    "                      12 (smallest); default 7\n"
    "  --stub FILE         the stub to use (default: sfxstub beside mksfx, else\n"
    "                      the installed ../lib/orvane/sfxstub)\n"
    "  --windows           the Windows stub: sfxstub.exe beside mksfx, else that of\n"
    "                      the Windows build beside this one (../Windows), else the\n"
    "                      installed ../lib/orvane/sfxstub.exe\n"
    "  --windows32         the 32-bit Windows stub: sfxstub32.exe, looked for as\n"
    "                      --windows looks (the Windows build being ../Windows32)\n"
    "  --no-probe          do not let the self-extractor check its ZIP end record\n"
    "  --info FILE         show the settings, offsets and entries of a self-extractor\n"
    "                      and whether its header checks out\n"
    "  -q, --quiet         show no progress and no summary\n"
    "  -h, --help          show this help\n"
    "  -V, --version       show the version\n"
    "\n"
    "On a terminal, a long job shows how much it has read. The last line, on\n"
    "standard output, sums up what was written. Warnings (entries the\n"
    "self-extractor will pass over) go to standard error.\n"
    "\n"
    "Exit codes:\n"
    "  0  the self-extractor was written; with --info: every check passed\n"
    "  1  refused (the input, the stub or the settings cannot make a sound\n"
    "     self-extractor, or a file could not be read or written); no output file\n"
    "     is left. With --info: a check failed, or FILE is not a self-extractor\n"
    "  2  bad use: an unknown option, a missing or extra argument\n";

const char WindowsStubName[] = "sfxstub.exe";
const char Windows32StubName[] = "sfxstub32.exe";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "mksfx: %s\nTry 'mksfx --help' for more information.\n", text.c_str());
    return ExitUsage;
}

// Prints a refusal, each of its lines after "mksfx: ".
int Refuse(const std::string& text) {
    ClearReadProgress();
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::fprintf(stderr, "mksfx: %s\n", text.substr(start, end - start).c_str());
        if (end == std::string::npos) {
            return ExitRefused;
        }
        start = end + 1;
    }
}

// The stub named name beside this program's own executable (the build
// folder), else (a Windows stub) in the Windows build beside this build
// (build/Windows or build/Windows32 for build/Release), else where an
// install puts it:
// lib/orvane/ of the prefix whose bin/ holds mksfx.
std::string DefaultStubPath(const std::string& name) {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return name;
    }
    std::string path(self, size_t(length));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    std::vector<std::string> candidates = {folder + name};
    if (name == WindowsStubName) {
        candidates.push_back(folder + "../Windows/" + name);
    } else if (name == Windows32StubName) {
        candidates.push_back(folder + "../Windows32/" + name);
    }
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), F_OK) == 0) {
            return candidate;
        }
    }
    return folder + "../lib/orvane/" + name;
}

enum Option {
    OptFolder = 256, OptRun, OptMessage, OptLevel, OptStub, OptWindows, OptWindows32, OptNoProbe, OptInfo, OptCharset,
    OptNames, OptInstaller
};

const option LongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"folder", required_argument, nullptr, OptFolder},
    {"run", required_argument, nullptr, OptRun},
    {"message", required_argument, nullptr, OptMessage},
    {"level", required_argument, nullptr, OptLevel},
    {"stub", required_argument, nullptr, OptStub},
    {"windows", no_argument, nullptr, OptWindows},
    {"windows32", no_argument, nullptr, OptWindows32},
    {"no-probe", no_argument, nullptr, OptNoProbe},
    {"info", required_argument, nullptr, OptInfo},
    {"charset", required_argument, nullptr, OptCharset},
    {"names", required_argument, nullptr, OptNames},
    {"installer", no_argument, nullptr, OptInstaller},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The stub takes the folder as it stands: no shell expands "~" or "$HOME"
// in it, so "~/myapp" would become a folder named "~" wherever the user
// runs the self-extractor.
void WarnOfUnexpandedFolder(const std::string& folder) {
    if (folder.rfind('~', 0) == 0 || folder.find('$') != std::string::npos) {
        Warn("--folder " + Quoted(folder) + " is used as it stands: the self-extractor expands no \"~\" and no "
             "\"$\" (give the folder itself)");
    }
}

// The compression level of --level, or 0 when the text is not one.
int ParseLevel(const std::string& text) {
    // Two digits at most keep stoi from overflowing or throwing, and signs and spaces are turned
    // away. "09" gives 9, while "012", "+5" and "13" all give 0.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    int level = std::stoi(text);
    return level >= LowestLevel && level <= HighestLevel ? level : 0;
}

int Run(int argc, char** argv) {
    SfxRequest request;
    std::string infoPath;
    bool makeOptions = false;
    bool quiet = false;
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, ":o:qhV", LongOptions, nullptr)) != -1) {
        makeOptions = makeOptions || (option != OptInfo && option != 'h' && option != 'V');
        switch (option) {
        case 'o': request.output = optarg; break;
        case OptFolder: request.settings.folder = optarg; break;
        case OptRun: request.settings.command = optarg; break;
        case OptMessage: request.settings.message = optarg; break;
        case OptLevel:
            request.level = ParseLevel(optarg);
            if (request.level == 0) {
                return UsageError(std::string("--level takes a number from 1 to 12, not \"") + optarg + "\"");
            }
            break;
        case OptStub: request.stub = optarg; break;
        case OptWindows: request.stub = DefaultStubPath(WindowsStubName); break;
        case OptWindows32: request.stub = DefaultStubPath(Windows32StubName); break;
        case OptNoProbe: request.probeEndRecord = false; break;
        case OptInfo: infoPath = optarg; break;
        case OptCharset:
            if (std::string(optarg) != "dos" && std::string(optarg) != "utf8") {
                return UsageError(std::string("--charset takes dos or utf8, not \"") + optarg + "\"");
            }
            request.charset = std::string(optarg) == "dos" ? Charset::Dos : Charset::Utf8;
            break;
        case OptNames:
            if (std::string(optarg) != "cp437" && std::string(optarg) != "utf8") {
                return UsageError(std::string("--names takes cp437 or utf8, not \"") + optarg + "\"");
            }
            request.guessUtf8Names = std::string(optarg) == "utf8";
            break;
        case OptInstaller: request.installer = true; break;
        case 'q': quiet = true; break;
        case 'h': std::fputs(UsageText, stdout); return 0;
        case 'V': std::printf("mksfx %s\n", MKSFX_VERSION); return 0;
        case ':': return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: return UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    int operands = argc - optind;
    if (!infoPath.empty()) {
        if (makeOptions || operands != 0) {
            return UsageError("--info takes a file and no other options");
        }
        return PrintSfxInfo(infoPath);
    }
    if (operands != 1) {
        return UsageError(operands == 0 ? "no INPUT given" : "only one INPUT can be given");
    }
    if (request.output.empty()) {
        return UsageError("no OUTPUT given (-o OUTPUT)");
    }
    request.input = argv[optind];
    if (request.stub.empty()) {
        request.stub = DefaultStubPath("sfxstub");
    }
    if (request.installer && request.settings.command.empty()) {
        return UsageError("--installer needs the command to run (--run COMMAND)");
    }
    if (request.installer && !request.settings.folder.empty()) {
        return UsageError("--installer unzips into a new folder of its own; --folder does not go with it");
    }
    WarnOfUnexpandedFolder(request.settings.folder);
    request.showProgress = !quiet;
    const SfxSummary summary = MakeSelfExtractor(request);
    if (!quiet) {
        std::printf("mksfx: wrote %s: %llu %s, %s in, %s out, %s character set\n", request.output.c_str(),
                    static_cast<unsigned long long>(summary.entries), summary.entries == 1 ? "entry" : "entries",
                    ShownSize(summary.bytesIn).c_str(), ShownSize(summary.bytesOut).c_str(),
                    summary.utf8 ? "UTF-8" : "DOS");
    }
    return 0;
}

}  // namespace

// Every failure ends in a message and exit code 1, whatever raised it:
// the output's temporary file is removed on the way out.
int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG, which is refused like
    // any failed write, rather than killing the process with its temporary
    // file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // Catching everything derived from std::exception here also makes sure that the stack unwinds
    // and OutputFile's destructor runs; for an uncaught exception the language does not promise
    // that. The general handler stands last, since it would otherwise take bad_alloc as well.
    try {
        return Run(argc, argv);
    } catch (const Refusal& refusal) {
        return Refuse(refusal.what());
    } catch (const std::bad_alloc&) {
        return Refuse("out of memory");
    } catch (const std::exception& error) {
        return Refuse(std::string("unexpected failure: ") + error.what());
    }
}
