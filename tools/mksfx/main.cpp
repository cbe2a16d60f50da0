// mksfx: makes a self-extractor from a ZIP archive or a folder, or shows
// what an existing self-extractor holds.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "make_sfx.h"
#include "refusal.h"
#include "sfx_info.h"

namespace {

constexpr int ExitRefused = 1;
constexpr int ExitUsage = 2;

const char UsageText[] =
    "Usage: mksfx [options] INPUT -o OUTPUT\n"
    "       mksfx --info FILE\n"
    "\n"
    "Makes the self-extractor OUTPUT from INPUT, a ZIP archive or a folder\n"
    "(which is zipped first).\n"
    "\n"
    "  -o, --output FILE   the self-extractor to write\n"
    "  --folder DIR        the folder proposed for unzipping (at most 260 characters)\n"
    "  --run COMMAND       the command offered to run after unzipping (at most 99)\n"
    "  --message TEXT      a message shown when the self-extractor starts (at most 513)\n"
    "  --stub FILE         the stub to use (default: sfxstub beside mksfx, else\n"
    "                      the installed ../lib/orvane/sfxstub)\n"
    "  --no-probe          do not let the self-extractor check its ZIP end record\n"
    "  --info FILE         show the settings, offsets and entries of a self-extractor\n"
    "                      and whether its header checks out\n"
    "  --help              show this help\n"
    "  --version           show the version\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "mksfx: %s\nTry 'mksfx --help' for more information.\n", text.c_str());
    return ExitUsage;
}

// Prints a refusal, each of its lines after "mksfx: ".
int Refuse(const std::string& text) {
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

// The stub beside this program's own executable (the build folder), else
// where an install puts it: lib/orvane/ of the prefix whose bin/ holds mksfx.
std::string DefaultStubPath() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "sfxstub";
    }
    std::string path(self, size_t(length));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::string beside = folder + "sfxstub";
    return access(beside.c_str(), F_OK) == 0 ? beside : folder + "../lib/orvane/sfxstub";
}

enum Option { OptFolder = 256, OptRun, OptMessage, OptStub, OptNoProbe, OptInfo, OptHelp, OptVersion };

const option LongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"folder", required_argument, nullptr, OptFolder},
    {"run", required_argument, nullptr, OptRun},
    {"message", required_argument, nullptr, OptMessage},
    {"stub", required_argument, nullptr, OptStub},
    {"no-probe", no_argument, nullptr, OptNoProbe},
    {"info", required_argument, nullptr, OptInfo},
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
    SfxRequest request;
    std::string infoPath;
    bool makeOptions = false;
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, ":o:", LongOptions, nullptr)) != -1) {
        makeOptions = makeOptions || (option != OptInfo && option != OptHelp && option != OptVersion);
        switch (option) {
        case 'o': request.output = optarg; break;
        case OptFolder: request.settings.folder = optarg; break;
        case OptRun: request.settings.command = optarg; break;
        case OptMessage: request.settings.message = optarg; break;
        case OptStub: request.stub = optarg; break;
        case OptNoProbe: request.probeEndRecord = false; break;
        case OptInfo: infoPath = optarg; break;
        case OptHelp: std::fputs(UsageText, stdout); return 0;
        case OptVersion: std::printf("mksfx %s\n", MKSFX_VERSION); return 0;
        case ':': return UsageError(std::string("option ") + argv[optind - 1] + " needs a value");
        default: return UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    int operands = argc - optind;
    try {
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
            request.stub = DefaultStubPath();
        }
        MakeSelfExtractor(request);
        return 0;
    } catch (const Refusal& refusal) {
        return Refuse(refusal.what());
    }
}
