// wsprintf: the bounded formatter.
//
// A conversion is %[-][0][width][l]type with type s, d, u, x, X or c, and %%
// stands for one percent sign. The l size names a 32-bit value (LONG or
// DWORD), as in 16-bit Windows; without it %d, %u and %x take an int. '-'
// pads on the right, '0' pads numbers with zeros on the left (after a minus
// sign), otherwise blanks pad on the left. An unknown type is copied as it
// stands. The output never goes past size bytes, the NUL included.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "platform/win16.h"

namespace {

// Appends characters while room remains; one byte is kept for the NUL.
struct BoundedOutput {
    char* buffer;
    size_t limit;  // characters that fit: size - 1
    size_t length = 0;

    void Put(char c) {
        if (length < limit) {
            buffer[length++] = c;
        }
    }
    // count characters at once, as far as they fit.
    void Append(const char* text, size_t count) {
        const size_t room = limit - length;
        const size_t taken = count < room ? count : room;
        std::memcpy(buffer + length, text, taken);
        length += taken;
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) {
            Put(c);
        }
    }
};

struct Spec {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
};

// Writes text (with an optional sign in front) padded to the spec's width.
void PutField(BoundedOutput& out, const Spec& spec, const char* sign, const char* text, int length,
              bool numeric) {
    const int signLength = sign[0] != '\0' ? 1 : 0;
    const int padding = spec.width > length + signLength ? spec.width - length - signLength : 0;
    if (!spec.leftAlign && !(numeric && spec.zeroPad)) {
        out.Repeat(' ', padding);
    }
    if (signLength) {
        out.Put(sign[0]);
    }
    if (!spec.leftAlign && numeric && spec.zeroPad) {
        out.Repeat('0', padding);
    }
    out.Append(text, static_cast<size_t>(length));
    if (spec.leftAlign) {
        out.Repeat(' ', padding);
    }
}

void PutNumber(BoundedOutput& out, const Spec& spec, uint32_t magnitude, bool negative, unsigned base,
               bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[16];
    int length = 0;
    do {
        text[length++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    for (int i = 0; i < length / 2; ++i) {
        const char swap = text[i];
        text[i] = text[length - 1 - i];
        text[length - 1 - i] = swap;
    }
    PutField(out, spec, negative ? "-" : "", text, length, true);
}

}  // namespace

int wsprintf(char* buffer, size_t size, const char* format, ...) {
    if (size == 0) {
        return 0;
    }
    BoundedOutput out{buffer, size - 1};
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            // The text up to the next conversion goes in one piece.
            const char* end = p;
            while (*end != '\0' && *end != '%') {
                ++end;
            }
            out.Append(p, static_cast<size_t>(end - p));
            p = end - 1;
            continue;
        }
        const char* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') {
                spec.leftAlign = true;
            } else if (*p == '0') {
                spec.zeroPad = true;
            } else {
                break;
            }
        }
        while (*p >= '0' && *p <= '9') {
            spec.width = spec.width * 10 + (*p++ - '0');
        }
        if (*p == 'l') {
            ++p;  // 32-bit values travel as int on every host we build for
        }
        switch (*p) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) {
                text = "(null)";
            }
            int length = 0;
            while (text[length] != '\0') {
                ++length;
            }
            PutField(out, spec, "", text, length, false);
            break;
        }
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            PutField(out, spec, "", &c, 1, false);
            break;
        }
        case 'd': {
            const int32_t value = va_arg(args, int32_t);
            const uint32_t magnitude =
                value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            PutNumber(out, spec, magnitude, value < 0, 10, false);
            break;
        }
        case 'u':
            PutNumber(out, spec, va_arg(args, uint32_t), false, 10, false);
            break;
        case 'x':
        case 'X':
            PutNumber(out, spec, va_arg(args, uint32_t), false, 16, *p == 'X');
            break;
        case '%':
            out.Put('%');
            break;
        default:  // not a conversion: copy it as it stands
            for (const char* q = start; q <= p && *q != '\0'; ++q) {
                out.Put(*q);
            }
            if (*p == '\0') {
                --p;
            }
            break;
        }
    }
    va_end(args);
    buffer[out.length] = '\0';
    return static_cast<int>(out.length);
}
