/*
 * Parses force-feedback effect text into tInpEffect records: a "ZDFFE 1" line, then "effects N",
 * then N blocks of "effect <kind>", field lines and "end". cParser reads line by line through four
 * stages; Split cuts each line into words, kKeys says which field names each kind accepts and
 * their ranges, Number checks the values, and Set stores them. Any error clears the list and
 * leaves one message naming the line. ReadFFE reads the file whole into a buffer and logs the
 * parser's message on failure.
 */
#include "Input/FFEFile.h"

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/Log.h"

#include <cstdarg>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Each name's index is the type stored for it, and it is the bit tested in the masks below; for
// example, "spring" at index 6 is INP_FX_SPRING only because the two orders agree.
const char* const kTypeNames[INP_FX_COUNT] = {"constant", "ramp",   "sine",    "triangle", "sawtoothup",
                                              "sawtoothdown", "spring", "damper", "inertia", "friction"};

// Masks of effect types, one bit per INP_FX_ value, used to say which kinds accept a field. The
// enveloped kinds are constant, ramp and the four periodic ones, the only ones that take attack
// and fade.
enum : unsigned {
    T_CONSTANT = 1u << INP_FX_CONSTANT,
    T_RAMP = 1u << INP_FX_RAMP,
    T_PERIODIC = (1u << INP_FX_SINE) | (1u << INP_FX_TRIANGLE) | (1u << INP_FX_SAWTOOTHUP) |
                 (1u << INP_FX_SAWTOOTHDOWN),
    T_CONDITION = (1u << INP_FX_SPRING) | (1u << INP_FX_DAMPER) | (1u << INP_FX_INERTIA) | (1u << INP_FX_FRICTION),
    T_ENVELOPED = T_CONSTANT | T_RAMP | T_PERIODIC,
    T_ALL = T_ENVELOPED | T_CONDITION,
};

enum eField {
    F_DURATION, F_DELAY, F_INTERVAL, F_DIRECTION, F_BUTTON, F_LEVEL, F_START, F_END, F_MAGNITUDE, F_OFFSET,
    F_PHASE, F_PERIOD, F_COEFFICIENT, F_SATURATION, F_DEADBAND, F_CENTER, F_ATTACK, F_FADE,
};

struct tKey {
    const char* name;
    int field;
    // The inclusive range a value must fall in; for attack and fade this applies to the level, and
    // the time is checked against kMs separately.
    long long min, max;
    unsigned types;
};
const long long kMs = 65535;
const long long kFull = INP_FF_NOMINALMAX;
// Lookup is a linear scan by name, so each name must be unique; direction and phase accept 0 to
// 35999.
const tKey kKeys[] = {
    {"duration", F_DURATION, 0, 0x7FFFFFFF, T_ALL}, // or "infinite"
    {"delay", F_DELAY, 0, kMs, T_ALL},
    {"interval", F_INTERVAL, 0, kMs, T_ALL},
    {"direction", F_DIRECTION, 0, 35999, T_ALL},
    {"button", F_BUTTON, -1, 31, T_ALL},
    {"level", F_LEVEL, -kFull, kFull, T_CONSTANT},
    {"from", F_START, -kFull, kFull, T_RAMP},
    {"to", F_END, -kFull, kFull, T_RAMP},
    {"magnitude", F_MAGNITUDE, 0, kFull, T_PERIODIC},
    {"offset", F_OFFSET, -kFull, kFull, T_PERIODIC},
    {"phase", F_PHASE, 0, 35999, T_PERIODIC},
    {"period", F_PERIOD, 1, kMs, T_PERIODIC},
    {"coefficient", F_COEFFICIENT, -kFull, kFull, T_CONDITION},
    {"saturation", F_SATURATION, 0, kFull, T_CONDITION},
    {"deadband", F_DEADBAND, 0, kFull, T_CONDITION},
    {"center", F_CENTER, -kFull, kFull, T_CONDITION},
    {"attack", F_ATTACK, 0, kFull, T_ENVELOPED}, // level, then milliseconds
    {"fade", F_FADE, 0, kFull, T_ENVELOPED},
};

// These are the values an effect keeps for any field its block leaves out: one second, period 100,
// full saturation, and button -1, the lowest value the button key accepts.
tInpEffect DefaultEffect(int type)
{
    tInpEffect e{};
    e.type = type;
    e.duration = 1000;
    e.button = -1;
    e.period = 100;
    e.saturation = INP_FF_NOMINALMAX;
    return e;
}

// Values reach here already range-checked, so each cast to int32_t or uint32_t keeps the number; a
// duration up to 0x7FFFFFFF fits uint32_t. Attack and fade set a level and a time together.
void Set(tInpEffect& e, int field, long long v, long long time)
{
    switch (field) {
    case F_DURATION: e.duration = uint32_t(v); break;
    case F_DELAY: e.delay = uint32_t(v); break;
    case F_INTERVAL: e.interval = uint32_t(v); break;
    case F_DIRECTION: e.direction = int32_t(v); break;
    case F_BUTTON: e.button = int32_t(v); break;
    case F_LEVEL: e.level = int32_t(v); break;
    case F_START: e.start = int32_t(v); break;
    case F_END: e.end = int32_t(v); break;
    case F_MAGNITUDE: e.magnitude = int32_t(v); break;
    case F_OFFSET: e.offset = int32_t(v); break;
    case F_PHASE: e.phase = int32_t(v); break;
    case F_PERIOD: e.period = uint32_t(v); break;
    case F_COEFFICIENT: e.coefficient = int32_t(v); break;
    case F_SATURATION: e.saturation = int32_t(v); break;
    case F_DEADBAND: e.deadband = int32_t(v); break;
    case F_CENTER: e.center = int32_t(v); break;
    case F_ATTACK: e.attackLevel = int32_t(v), e.attackTime = uint32_t(time); break;
    case F_FADE: e.fadeLevel = int32_t(v), e.fadeTime = uint32_t(time); break;
    }
}

// One line cut into at most four words, '#' to the end being a comment.
struct tLine {
    std::string words[4];
    int count = 0;
    bool tooMany = false;
};

// Spaces, tabs and '\r' separate words, so CRLF files parse like LF files. A fifth word stops the
// split with tooMany set, so "delay 10 20 30 40" is rejected instead of cut short.
tLine Split(const char* p, const char* end)
{
    tLine line;
    while (p < end && *p != '#') {
        if (*p == ' ' || *p == '\t' || *p == '\r') {
            ++p;
            continue;
        }
        const char* w = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '#')
            ++p;
        if (line.count == 4) {
            line.tooMany = true;
            break;
        }
        line.words[line.count++].assign(w, size_t(p - w));
    }
    return line;
}

bool Number(const std::string& word, long long min, long long max, long long* out)
{
    long long v = 0;
    const char* first = word.data();
    const char* last = first + word.size();
    // std::from_chars takes no leading '+' or spaces, and the ptr check rejects trailing text, so
    // "12ms" fails while "-12" passes if the range allows it.
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last || v < min || v > max)
        return false;
    *out = v;
    return true;
}

class cParser {
public:
    cParser(std::vector<tInpEffect>& effects, std::string& error) : effects(effects), error(error) {}

    // A null text is accepted only with size 0. That and any empty text read no lines and fail as
    // ending before the header.
    int Run(const char* text, size_t size)
    {
        effects.clear();
        if (!text && size)
            return Fail("no text");
        // ReadFFE reads one byte more than the limit, so a longer file arrives here with size
        // FFE_MAX_SIZE+1 and fails.
        if (size > FFE_MAX_SIZE)
            return Fail("the file is longer than %d bytes", FFE_MAX_SIZE);
        // A NUL byte would end the C strings used in messages and marks binary data, so such a
        // file is refused whole.
        if (size && std::memchr(text, 0, size))
            return Fail("the file holds a NUL byte: not an effect file");
        const char* p = text;
        const char* end = text + size;
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!eol)
                eol = end;
            // Blank and comment-only lines are still counted, so messages match the line numbers
            // an editor shows.
            ++lineNo;
            // The length is measured before splitting and includes any '\r'.
            if (eol - p > FFE_MAX_LINE)
                return Fail("the line is longer than %d characters", FFE_MAX_LINE);
            tLine line = Split(p, eol);
            // Steps past the '\n' only when one was found, so the last line needs no newline.
            p = eol + (eol < end);
            if (line.tooMany)
                return Fail("too many words");
            if (line.count && !Line(line))
                return 0;
        }
        // These checks decide a file that ran out: "effects 0" with nothing after it passes, with
        // an empty list.
        if (stage == S_HEADER || stage == S_COUNT)
            return Fail("the file ends before its %s line", stage == S_HEADER ? "\"ZDFFE 1\"" : "\"effects\"");
        if (stage == S_BODY)
            return Fail("effect %d has no \"end\"", int(effects.size()) + 1);
        if (int(effects.size()) != expected)
            return Fail("the file ends after %d of %d effects", int(effects.size()), expected);
        return 1;
    }

private:
    enum { S_HEADER, S_COUNT, S_BETWEEN, S_BODY };

    // Returns 0 so callers can write return Fail(...). The effects are cleared, so no partly
    // parsed list ever reaches the caller. The message is cut to fit 200 characters, and the line
    // prefix to fit 240.
    int Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        char line[240];
        // lineNo is 0 only for checks made before the first line is read, such as size and NUL
        // bytes.
        if (lineNo)
            std::snprintf(line, sizeof line, "line %d: %s", lineNo, text);
        else
            std::snprintf(line, sizeof line, "%s", text);
        error = line;
        effects.clear();
        return 0;
    }

    int Line(const tLine& l)
    {
        const std::string& w = l.words[0];
        long long v = 0;
        switch (stage) {
        case S_HEADER:
            if (l.count != 2 || w != "ZDFFE" || l.words[1] != "1")
                return Fail("not an effect file (expected \"ZDFFE 1\")");
            stage = S_COUNT;
            return 1;
        case S_COUNT:
            if (l.count != 2 || w != "effects")
                return Fail("expected \"effects <count>\"");
            if (!Number(l.words[1], 0, FFE_MAX_EFFECTS, &v))
                return Fail("the effect count must be 0 to %d", FFE_MAX_EFFECTS);
            expected = int(v);
            stage = S_BETWEEN;
            return 1;
        case S_BETWEEN:
            if (w != "effect" || l.count != 2)
                return Fail("expected \"effect <kind>\"");
            // Extra effects are caught at their "effect" line rather than at the end of the file.
            if (int(effects.size()) == expected)
                return Fail("more effects than the %d counted", expected);
            for (int t = 0; t < INP_FX_COUNT; ++t)
                if (l.words[1] == kTypeNames[t]) {
                    current = DefaultEffect(t);
                    stage = S_BODY;
                    return 1;
                }
            return Fail("unknown effect kind \"%s\"", l.words[1].c_str());
        case S_BODY:
            return Field(l);
        }
        return Fail("confused");
    }

    int Field(const tLine& l)
    {
        const std::string& w = l.words[0];
        if (w == "end") {
            if (l.count != 1)
                return Fail("\"end\" takes nothing");
            // Attack and fade times must fit in the duration unless it is infinite; for example,
            // duration 1000, attack time 600 and fade time 500 total 1100 and fail. Each time is
            // at most 65535, so the sum cannot overflow.
            if (current.attackTime + current.fadeTime > current.duration && current.duration != INP_INFINITE)
                return Fail("attack and fade are longer than the effect");
            effects.push_back(current);
            stage = S_BETWEEN;
            return 1;
        }
        for (const tKey& k : kKeys) {
            if (w != k.name)
                continue;
            // A field that exists but belongs to another kind gets its own message; for example,
            // "level" inside a ramp block.
            if (!(k.types & (1u << current.type)))
                return Fail("\"%s\" does not belong to a %s effect", k.name, kTypeNames[current.type]);
            bool timed = k.field == F_ATTACK || k.field == F_FADE;
            if (l.count != (timed ? 3 : 2))
                return Fail(timed ? "\"%s\" takes a level and a time" : "\"%s\" takes one number", k.name);
            long long v = 0, time = 0;
            // "infinite" is taken only for duration; other fields must be numbers.
            if (k.field == F_DURATION && l.words[1] == "infinite")
                v = INP_INFINITE;
            else if (!Number(l.words[1], k.min, k.max, &v))
                return Fail("\"%s\" must be a whole number from %lld to %lld", k.name, k.min, k.max);
            if (timed && !Number(l.words[2], 0, kMs, &time))
                return Fail("the time of \"%s\" must be 0 to %lld milliseconds", k.name, kMs);
            Set(current, k.field, v, time);
            return 1;
        }
        return Fail("unknown field \"%s\"", w.c_str());
    }

    // These refer to the caller's objects; a fresh cParser per call restarts stage, count and line
    // number.
    std::vector<tInpEffect>& effects;
    std::string& error;
    tInpEffect current{};
    int stage = S_HEADER;
    int expected = 0;
    int lineNo = 0;
};

} // namespace

int ParseFFE(const char* text, size_t size, std::vector<tInpEffect>& effects, std::string& error)
{
    return cParser(effects, error).Run(text, size);
}

int ReadFFE(const char* fileName, std::vector<tInpEffect>& effects)
{
    TRACE_BEGIN("ReadFFE");
    // The caller's list is emptied first, so even a missing file leaves no old effects.
    effects.clear();
    FILE* f = OpenDirect(fileName, "rb");
    if (!f)
        return 0;
    // One byte past the limit lets an oversized file be seen as oversized instead of silently cut
    // off.
    std::vector<char> text(FFE_MAX_SIZE + 1);
    size_t size = std::fread(text.data(), 1, text.size(), f);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    std::string error;
    // A read error is reported ahead of parsing; otherwise the parser's own message is used.
    if (failed)
        error = "cannot be read";
    else if (!ParseFFE(text.data(), size, effects, error))
        ; // the parser said why
    else
        return 1;
    g_log.Print(LOG_INPUT, "Bad force feedback file %s: %s\n", fileName, error.c_str());
    return 0;
    TRACE_END;
}
