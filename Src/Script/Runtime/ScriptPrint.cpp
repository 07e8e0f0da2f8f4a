// The formatted print of scripts. The words come from a script, so nothing in them is
// trusted: each directive takes only the words that remain, a text pointer is read
// only where memory is readable, and %n never writes.
#include "Script/Runtime/VMachine.h"

#include "Core/Log.h"

#include <cerrno>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <sys/uio.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum { PAGE = 4096, MAX_FIELD = 256, MAX_TEXT = 4096 };

// Copies n bytes at address at into out; false when that memory is not readable. The
// kernel checks the addresses: process_vm_readv on ourselves, or where a sandbox forbids
// that call, a write into a pipe of our own, which fails with EFAULT instead of faulting.
bool CopyReadable(uintptr_t at, char* out, size_t n)
{
    static int usePipe = -1;
    static int pipeEnds[2] = {-1, -1};
    if (usePipe != 1) {
        iovec local{out, n};
        iovec remote{reinterpret_cast<void*>(at), n};
        ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got == static_cast<ssize_t>(n)) {
            usePipe = 0;
            return true;
        }
        if (usePipe == 0 || got >= 0 || (errno != ENOSYS && errno != EPERM))
            return false;
        usePipe = pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0 ? 1 : 0;
        if (usePipe != 1)
            return false;
    }
    if (write(pipeEnds[1], reinterpret_cast<const void*>(at), n) != static_cast<ssize_t>(n))
        return false;
    return read(pipeEnds[0], out, n) == static_cast<ssize_t>(n);
}

// Copies the text at address into out (at most max bytes, NUL-terminated) one page at
// a time through the kernel, which reports an unmapped page instead of faulting.
// False when the first byte is unreadable.
bool ReadText(tWord address, char* out, size_t max)
{
    size_t n = 0;
    uintptr_t at = address;
    while (n < max) {
        size_t chunk = PAGE - (at % PAGE);
        if (chunk > 64)
            chunk = 64;
        if (chunk > max - n)
            chunk = max - n;
        if (!CopyReadable(at, out + n, chunk)) {
            if (n == 0)
                return false;
            break;
        }
        if (std::memchr(out + n, 0, chunk))
            return true;
        n += chunk;
        at += chunk;
    }
    out[n < max ? n : max - 1] = 0;
    return true;
}

class cPrintOut {
public:
    cPrintOut(char* buffer, int count) : buffer(buffer), count(count > 0 ? count : 0), length(0) {}
    void Put(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i, ++length)
            if (length < count)
                buffer[length] = text[i];
    }
    // The NUL only when it fits within the count.
    int Finish()
    {
        if (length < count)
            buffer[length] = 0;
        return length < count ? length : count;
    }

private:
    char* buffer;
    int count;
    int length;
};

// Numbers print in the "C" locale whatever the process locale is.
class cCLocale {
public:
    cCLocale() : c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))), old(c ? uselocale(c) : nullptr) {}
    ~cCLocale()
    {
        if (c) {
            uselocale(old);
            freelocale(c);
        }
    }
    cCLocale(const cCLocale&) = delete;
    cCLocale& operator=(const cCLocale&) = delete;

private:
    locale_t c;
    locale_t old;
};

}  // namespace

int cVMachine::SPrintF(char* buffer, int count, const char* format, const tWord* words, int wordCount)
{
    if (!buffer || !format)
        return 0;
    cCLocale cLocale;
    cPrintOut out(buffer, count);
    int next = 0;
    auto take = [&](tWord& w) -> bool {
        if (next >= wordCount)
            return false;
        w = words[next++];
        return true;
    };
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* run = std::strchr(p, '%');
            size_t n = run ? static_cast<size_t>(run - p) : std::strlen(p);
            out.Put(p, n);
            p += n;
            continue;
        }
        const char* directive = p++;
        if (*p == '%') {
            out.Put("%", 1);
            ++p;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        char flags[8];
        int flagCount = 0;
        while (std::strchr("-+ #0", *p) && *p) {
            if (flagCount < 6)  // room for a '-' from a negative width
                flags[flagCount++] = *p;
            ++p;
        }
        flags[flagCount] = 0;
        bool bad = false;
        int width = -1;
        if (*p == '*') {
            tWord w = 0;
            bad = !take(w);
            int32_t given = static_cast<int32_t>(w);
            if (given < 0) {  // a negative width is a left-justified one
                flags[flagCount++] = '-';
                flags[flagCount] = 0;
            }
            width = given == INT32_MIN ? MAX_FIELD : given < 0 ? -given : given;
            ++p;
        } else {
            for (width = 0; *p >= '0' && *p <= '9'; ++p)
                width = width < MAX_FIELD ? width * 10 + (*p - '0') : width;
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                tWord w = 0;
                bad = bad || !take(w);
                precision = static_cast<int32_t>(w) < 0 ? -1 : static_cast<int32_t>(w);
                ++p;
            } else {
                for (precision = 0; *p >= '0' && *p <= '9'; ++p)
                    precision = precision < MAX_FIELD ? precision * 10 + (*p - '0') : precision;
            }
        }
        if (width > MAX_FIELD)
            width = MAX_FIELD;
        if (precision > MAX_FIELD)
            precision = MAX_FIELD;
        // A 64-bit integer takes two words, as on the 32-bit machine the scripts were made for.
        bool wide = false;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            wide = true;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (p[0] == 'l' && p[1] == 'l') {
            wide = true;
            p += 2;
        } else if (*p == 'q' || *p == 'j') {
            wide = true;
            ++p;
        } else {
            while (*p && std::strchr("hlLzt", *p))
                ++p;
        }
        const char conversion = *p;
        if (!conversion)
            break;
        ++p;

        char spec[32];
        char field[MAX_FIELD * 2 + 64];
        int n = -1;
        auto make = [&](const char* length, char conv) {
            std::snprintf(spec, sizeof spec, "%%%s*.*%s%c", flags, length, conv);
        };
        switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            tWord low = 0, high = 0;
            bad = bad || !take(low) || (wide && !take(high));
            if (bad)
                break;
            uint64_t bits = wide ? (static_cast<uint64_t>(high) << 32 | low) : low;
            bool isSigned = conversion == 'd' || conversion == 'i';
            make("ll", conversion);
            long long v = isSigned ? (wide ? static_cast<long long>(bits) : static_cast<int32_t>(low))
                                   : static_cast<long long>(bits);
            n = std::snprintf(field, sizeof field, spec, width, precision, v);
            break;
        }
        case 'c': {
            tWord w = 0;
            bad = bad || !take(w);
            if (bad)
                break;
            make("", 'c');
            n = std::snprintf(field, sizeof field, spec, width, precision, static_cast<int>(static_cast<unsigned char>(w)));
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            // A double: its low word first, as OP_LSCD pushes it.
            tWord low = 0, high = 0;
            bad = bad || !take(low) || !take(high);
            if (bad)
                break;
            uint64_t bits = static_cast<uint64_t>(high) << 32 | low;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            make("", conversion);
            n = std::snprintf(field, sizeof field, spec, width, precision, v);
            break;
        }
        case 's': {
            tWord w = 0;
            bad = bad || !take(w);
            if (bad)
                break;
            char text[MAX_TEXT + 1];
            if (w == 0) {
                std::strcpy(text, "(null)");
            } else if (!ReadText(w, text, sizeof text)) {
                g_log.Print(LOG_SCRIPTER, "Format %%s given a word that is no text: %u\n", w);
                continue;
            }
            make("", 's');
            int limit = precision >= 0 ? precision : MAX_TEXT;
            // Wider than a field: copied as it is, after the padding.
            size_t length = strnlen(text, static_cast<size_t>(limit));
            int pad = width > static_cast<int>(length) ? width - static_cast<int>(length) : 0;
            bool left = std::strchr(flags, '-') != nullptr;
            if (!left)
                for (int i = 0; i < pad; ++i)
                    out.Put(" ", 1);
            out.Put(text, length);
            if (left)
                for (int i = 0; i < pad; ++i)
                    out.Put(" ", 1);
            continue;
        }
        case 'p': {
            tWord w = 0;
            bad = bad || !take(w);
            if (bad)
                break;
            n = std::snprintf(field, sizeof field, "%08X", w);
            break;
        }
        case 'n': {
            // Would write through a script word: refused.
            tWord w = 0;
            take(w);
            g_log.Print(LOG_SCRIPTER, "Format %%n refused\n");
            continue;
        }
        default:
            // Not a directive: printed as it stands.
            out.Put(directive, static_cast<size_t>(p - directive));
            continue;
        }
        if (bad) {
            g_log.Print(LOG_SCRIPTER, "Format directive without a value: %.*s\n", static_cast<int>(p - directive),
                        directive);
            break;
        }
        if (n > 0)
            out.Put(field, static_cast<size_t>(n) < sizeof field ? static_cast<size_t>(n) : sizeof field - 1);
    }
    return out.Finish();
}
