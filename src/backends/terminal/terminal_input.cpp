// Reading the terminal (see terminal_input.h).
//
// The bytes are read as they come (the session's raw mode) and decoded by
// DecodeInput. A sequence that has begun but not ended is given the escape
// delay to end: an Escape with nothing behind it within that time is the
// Escape key, one followed at once by a character is Alt with it. A wait
// for input also ends when the terminal's size changes (a Resize event)
// and when SIGTERM or SIGHUP comes during an unzip (no event). A terminal
// whose input has ended or fails is gone: that is a hangup, as the SIGHUP
// that a controlling terminal sends (one that is not the process's
// controlling terminal sends none, and each wait would end at once).
#include "backends/terminal/terminal_input.h"

#include <cerrno>
#include <csignal>
#include <deque>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "backends/terminal/terminal_keys.h"
#include "backends/terminal/terminal_session.h"

namespace {

constexpr int EscapeDelayMs = 25;

std::deque<InputEvent> pending;  // events decoded and not yet handed out
std::string unread;              // bytes read and not yet decoded

enum class Filled { Bytes, Resize, Nothing };

// Waits up to timeoutMs (-1: without end) for bytes from the terminal or a
// wake-up, and reads what came.
Filled Fill(int timeoutMs) {
    struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
    if (poll(watched, 2, timeoutMs) <= 0) {
        return Filled::Nothing;  // the time is up, or a signal came
    }
    if (watched[1].revents != 0 && TakeWakeUps()) {
        return Filled::Resize;
    }
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) {
        return Filled::Nothing;
    }
    char bytes[256];
    const ssize_t got = (watched[0].revents & POLLNVAL) ? 0 : read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return Filled::Nothing;
    }
    if (got <= 0) {
        std::raise(SIGHUP);
        return Filled::Nothing;
    }
    unread.append(bytes, static_cast<size_t>(got));
    return Filled::Bytes;
}

// Decodes the first key of the bytes read; false when it has not ended.
bool DecodeUnread(bool complete) {
    std::vector<InputEvent> events;
    const size_t used = DecodeInput(unread, complete, events);
    if (used == 0) {
        return false;
    }
    unread.erase(0, used);
    pending.insert(pending.end(), events.begin(), events.end());
    return true;
}

}  // namespace

InputEvent ReadInput(bool wait) {
    while (pending.empty()) {
        if (!unread.empty()) {
            if (DecodeUnread(false)) {
                continue;
            }
            const Filled rest = Fill(EscapeDelayMs);
            if (rest == Filled::Resize) {
                return InputEvent{InputKind::Resize};
            }
            if (rest == Filled::Nothing) {
                DecodeUnread(true);
            }
            continue;
        }
        const Filled got = Fill(wait ? -1 : 0);
        if (got == Filled::Resize) {
            return InputEvent{InputKind::Resize};
        }
        if (got == Filled::Nothing) {
            return InputEvent{};
        }
    }
    InputEvent event = pending.front();
    pending.pop_front();
    return event;
}
