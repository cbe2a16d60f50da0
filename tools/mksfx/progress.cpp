#include "progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto RedrawInterval = std::chrono::milliseconds(250);

struct ReadProgress {
    uint64_t total = 0;
    uint64_t done = 0;
    bool shown = false;
    bool drawn = false;
    Clock::time_point nextDraw;
};

ReadProgress progress;

void Draw() {
    const uint64_t done = progress.done < progress.total ? progress.done : progress.total;
    const unsigned percent = progress.total == 0 ? 100 : unsigned(done * 100 / progress.total);
    std::fprintf(stderr, "\rmksfx: %s of %s read (%u%%)\033[K", ShownSize(done).c_str(),
                 ShownSize(progress.total).c_str(), percent);
    std::fflush(stderr);
    progress.drawn = true;
}

}  // namespace

void StartReadProgress(uint64_t total, bool shown) {
    progress = ReadProgress{total, 0, shown && isatty(STDERR_FILENO) == 1, false, Clock::now() + RedrawInterval};
}

void CountRead(uint64_t bytes) {
    progress.done += bytes;
    if (!progress.shown) {
        return;
    }
    // The clock is read once a step of the count (a step is at most 1 MiB,
    // or a whole small file), which costs nothing beside the read itself.
    const Clock::time_point now = Clock::now();
    if (now >= progress.nextDraw) {
        progress.nextDraw = now + RedrawInterval;
        Draw();
    }
}

void ClearReadProgress() {
    if (progress.drawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        progress.drawn = false;
    }
}

std::string ShownSize(uint64_t bytes) {
    char text[32];
    if (bytes < 1000) {
        std::snprintf(text, sizeof text, "%u bytes", unsigned(bytes));
    } else if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1e3);
    } else if (bytes < uint64_t(1000) * 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1e9);
    }
    return text;
}
