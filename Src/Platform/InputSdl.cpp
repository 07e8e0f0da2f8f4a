// The input system on SDL2: keyboard and mouse records are taken from SDL's event stream by an event watch
// (so the window's pump, which drains the queue, never hides them), controllers are polled, force feedback
// goes through SDL's haptic API. Everything runs on the main thread, as SDL pumps events there.
#include "Platform/Input.h"
#include "Platform/DebugOut.h"
#include "Platform/WindowSdl.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// SDL scancodes (USB keyboard usages) to the specified platform's scan codes: every key of a 105-key
// keyboard, the extra keys of Japanese and Brazilian layouts, and the common media keys.
struct tKeyPair {
    SDL_Scancode sdl;
    uint8_t code;
};
// Two pairs share a code (backslash with the ISO hash key, print screen with sys-req), so either
// SDL key reads as the same engine key. SDL scancodes with no entry map to 0, and the keyboard
// drops their events.
const tKeyPair kKeyPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, // the ISO key beside Enter sits where the backslash does
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_AUDIONEXT, 0x99}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8}, {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// The table inverted: codes is indexed by SDL scancode and starts zeroed, so only listed keys get
// a non-zero scan code. Because SDL scancodes are USB usage numbers, InpScanCodeForUsage indexes
// the same array.
struct tKeyTable {
    uint8_t codes[SDL_NUM_SCANCODES] = {};
    tKeyTable()
    {
        for (const tKeyPair& p : kKeyPairs)
            codes[p.sdl] = p.code;
    }
};
// Built once, on the first call, as a function-local static. The keyboard and InpScanCodeForUsage
// share this one copy.
const tKeyTable& KeyTable()
{
    static const tKeyTable table;
    return table;
}

class cSdlDevice;
// Each cSdlDevice adds itself in its constructor and erases itself in its destructor. The watch
// walks a copy of this list to hand every queued event to every live device.
std::vector<cSdlDevice*> s_devices; // live devices, for the event watch

// Writes what failed, followed by SDL's last error text, to the debug output. snprintf cuts the
// line to fit its 400 bytes.
void Report(const char* what)
{
    char line[400];
    std::snprintf(line, sizeof line, "Input: %s: %s\n", what, SDL_GetError());
    DebugOutput(line);
}

// Shared state of all three device kinds: cooperative level, window focus, acquisition and a
// bounded record buffer. Mouse and keyboard fill the buffer from events the watch passes to
// OnEvent. The joystick ignores the buffer and is read by polling. A device must be acquired
// before reads succeed; losing the focus or the controller sets lost, and reads then report
// INP_INPUTLOST until Acquire runs again.
class cSdlDevice : public cInpDevice {
public:
    explicit cSdlDevice(int kind) : kind(kind) { s_devices.push_back(this); }
    ~cSdlDevice() override { s_devices.erase(std::find(s_devices.begin(), s_devices.end(), this)); }
    int Kind() const override { return kind; }

    int SetCooperativeLevel(tWndHandle w, int flags) override
    {
        // Contradictory pairs are refused before anything is stored, so a failed call leaves the
        // previous level in place.
        if ((flags & INP_EXCLUSIVE) && (flags & INP_NONEXCLUSIVE))
            return INP_INVALIDPARAM;
        if ((flags & INP_FOREGROUND) && (flags & INP_BACKGROUND))
            return INP_INVALIDPARAM;
        SDL_Window* sdl = WndSdlWindow(w);
        // A foreground device needs a real SDL window, because only its focus events can tell the
        // device when to let go.
        if ((flags & INP_FOREGROUND) && !sdl)
            return INP_INVALIDPARAM;
        window = w;
        foreground = (flags & INP_FOREGROUND) != 0;
        exclusive = (flags & INP_EXCLUSIVE) != 0;
        // Starts from the window's current input focus, because focus events sent before this call
        // were never seen. With no SDL window the device counts as focused, so Acquire cannot
        // refuse it.
        focused = !sdl || (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
        return INP_OK;
    }
    int SetBufferSize(int records) override
    {
        if (records < 0)
            return INP_INVALIDPARAM;
        bufferSize = size_t(records);
        return INP_OK;
    }
    int Acquire() override
    {
        // Refused while the window lacks the focus; the caller tries again once the focus event
        // has set focused.
        if (foreground && !focused)
            return INP_OTHERAPPHASPRIO;
        // OnAcquire runs only on the transition, so acquiring twice neither reopens a controller
        // nor re-enters relative mouse mode. Its failure leaves the device unacquired and lost
        // unchanged.
        if (!acquired)
            if (int r = OnAcquire())
                return r;
        acquired = true;
        // A successful acquire is the only place that clears lost. A lost device therefore reports
        // INP_INPUTLOST on every read until the caller acquires it again.
        lost = false;
        return INP_OK;
    }
    int Unacquire() override
    {
        // OnUnacquire is paired with the OnAcquire that succeeded, so relative mode is undone only
        // once.
        if (acquired)
            OnUnacquire();
        acquired = false;
        // Records gathered before an unacquire are dropped. After the next acquire, reads see only
        // what arrived since then.
        buffer.clear();
        return INP_OK;
    }
    // *count is the caller's capacity going in and the number copied coming out. For example, with
    // five buffered records and *count 3, the three oldest are copied and two stay for the next
    // call. On a failed read *count becomes 0 and the buffer is kept.
    int GetRecords(tInpRecord* records, int* count) override
    {
        if (!records || !count || *count < 0)
            return INP_INVALIDPARAM;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_PumpEvents(); // feeds the watch even when the window's pump has not run yet
        // Checked after the pump, so a focus loss that the pump just delivered already makes this
        // read report lost.
        if (int r = ReadState()) {
            *count = 0;
            return r;
        }
        int n = std::min(*count, int(buffer.size()));
        for (int i = 0; i < n; ++i) {
            records[i] = buffer.front();
            buffer.pop_front();
        }
        *count = n;
        return INP_OK;
    }
    // Keyboard and mouse have no controller state, axis ranges or force feedback. Subclasses
    // override only what applies to them, and the rest answer as unsupported.
    int GetKeyState(uint8_t* keys) override { return INP_INVALIDPARAM; }
    int Poll() override { return INP_OK; }
    int GetJoyState(tInpJoyState* state) override { return INP_INVALIDPARAM; }
    int GetWheelGranularity(int* granularity) override { return INP_INVALIDPARAM; }
    int GetCaps(int* flags) override
    {
        *flags = INP_CAPS_ATTACHED;
        return INP_OK;
    }
    // Succeeds without calling back: these devices have no axes to offer.
    int EnumAxes(int (*callback)(int, void*), void* user) override { return INP_OK; }
    int SetAxisRange(int axis, int min, int max) override { return INP_INVALIDPARAM; }
    int SetGain(int gain) override { return INP_INVALIDPARAM; }
    int CreateEffect(const tInpEffect& effect, int* handle) override { return INP_FAILED; }
    int StartEffect(int handle, uint32_t iterations) override { return INP_INVALIDPARAM; }
    int StopEffect(int handle) override { return INP_INVALIDPARAM; }
    void ReleaseEffect(int handle) override {}

    // Called by the watch for every event SDL queues.
    virtual void OnEvent(const SDL_Event& e)
    {
        // Only focus changes of the window given in SetCooperativeLevel matter here. The SDL
        // window ID is compared with the stored handle, and a device with no window ignores them
        // all.
        if (e.type != SDL_WINDOWEVENT || !window || e.window.windowID != window)
            return;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            focused = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            focused = false;
            // Focus gained or lost is still recorded while unacquired, so the next Acquire knows
            // whether to refuse.
            if (!acquired)
                return;
            if (foreground) {
                // A foreground device lets go on its own. lost is set after Unacquire, so the next
                // read returns INP_INPUTLOST rather than INP_NOTACQUIRED.
                Unacquire();
                lost = true;
            } else if (kind == INP_KIND_KEYBOARD) {
                // SDL gives no keys to a window without the keyboard focus, and as the focus goes it lets go
                // of the keys it holds: their key-ups came just before this event, and the player made none of
                // them. So a background keyboard reads as lost once too, its buffer dropped, and the input
                // object lets go of its keys as after any loss. It stays acquired: a key SDL reports down again
                // once the focus is back (a modifier at once, another key at its auto-repeat) is the player's.
                buffer.clear();
                // Only the buffer is dropped; the keyboard's key bytes already hold the releases
                // SDL sent before this event.
                lost = true;
            }
        }
    }

protected:
    // INP_OK when the device can be had.
    virtual int OnAcquire() { return INP_OK; }
    virtual void OnUnacquire() {}
    // INP_OK when the device can be read now.
    int ReadState() const
    {
        if (lost)
            return INP_INPUTLOST;
        return acquired ? INP_OK : INP_NOTACQUIRED;
    }
    void Add(uint32_t offset, uint32_t data, uint32_t time)
    {
        // A full buffer drops what comes after, as a device's own buffer does.
        if (!acquired || buffer.size() >= bufferSize)
            return;
        // The sequence advances only for records actually stored, so the records that are kept are
        // numbered without gaps. Unacquire does not reset it.
        buffer.push_back(tInpRecord{offset, data, time, ++sequence});
    }

    const int kind;
    tWndHandle window = 0;
    bool foreground = false, exclusive = false, focused = true;
    bool acquired = false, lost = false;
    // The record limit; 0 means events are still tracked but none are buffered.
    size_t bufferSize = 0;
    std::deque<tInpRecord> buffer;
    uint32_t sequence = 0;
};

class cSdlKeyboard : public cSdlDevice {
public:
    cSdlKeyboard() : cSdlDevice(INP_KIND_KEYBOARD) {}
    // Pumps first so the key bytes include events SDL has not yet dispatched. The bytes are
    // returned only while acquired and not lost.
    int GetKeyState(uint8_t* keys) override
    {
        if (!keys)
            return INP_INVALIDPARAM;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_PumpEvents();
        if (int r = ReadState())
            return r;
        std::memcpy(keys, state, sizeof state);
        return INP_OK;
    }
    void OnEvent(const SDL_Event& e) override
    {
        // The base call handles focus first, so a focus loss clears the buffer after the key-ups
        // SDL sent ahead of it.
        cSdlDevice::OnEvent(e);
        if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP)
            return;
        if (e.key.repeat)
            return; // a held key is one press
        unsigned sc = unsigned(e.key.keysym.scancode);
        // Scancodes outside the table, and keys with no entry, give 0 and are ignored.
        uint8_t code = sc < SDL_NUM_SCANCODES ? KeyTable().codes[sc] : 0;
        if (!code)
            return;
        uint8_t value = e.type == SDL_KEYDOWN ? 0x80 : 0;
        // The key byte changes even while unacquired, where Add then drops the record. The state
        // returned right after an acquire therefore already shows keys that were held before it.
        state[code] = value;
        Add(code, value, e.key.timestamp);
    }

private:
    uint8_t state[256] = {};
};

// Buffers relative motion in picture pixels, wheel notches as multiples of 120, and four buttons
// in the engine's order. Motion records are merged so a burst of moves uses one record per axis.
class cSdlMouse : public cSdlDevice {
public:
    cSdlMouse() : cSdlDevice(INP_KIND_MOUSE) {}
    int GetWheelGranularity(int* granularity) override
    {
        if (!granularity)
            return INP_INVALIDPARAM;
        *granularity = INP_WHEEL_NOTCH;
        return INP_OK;
    }
    void OnEvent(const SDL_Event& e) override
    {
        cSdlDevice::OnEvent(e);
        switch (e.type) {
        case SDL_MOUSEMOTION:
            // Mouse events that SDL synthesises from touch input are skipped, here and for the
            // wheel and buttons.
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                break;
            // Zero results make no record. With a scale below one, several small moves may add up
            // before one whole pixel comes out.
            if (int dx = ToPicture(0, e.motion.xrel))
                AddMotion(INP_MOUSE_X, dx, e.motion.timestamp);
            if (int dy = ToPicture(1, e.motion.yrel))
                AddMotion(INP_MOUSE_Y, dy, e.motion.timestamp);
            break;
        case SDL_MOUSEWHEEL: {
            // A device reporting flipped direction has its sign turned back, so a given physical
            // turn gives the same sign on either kind. Two notches toward the user, y = -2, make
            // data -240 stored as its 32-bit two's complement.
            int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (notches && e.wheel.which != SDL_TOUCH_MOUSEID)
                Add(INP_MOUSE_Z, uint32_t(notches * INP_WHEEL_NOTCH), e.wheel.timestamp);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL counts left, middle, right; the engine left, right, middle.
            static const int kButton[] = {-1, 0, 2, 1, 3, 4};
            int b = e.button.button < 6 ? kButton[e.button.button] : -1;
            if (b >= 0 && b < INP_MOUSE_BUTTONS && e.button.which != SDL_TOUCH_MOUSEID)
                Add(INP_MOUSE_BUTTON0 + b, e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0, e.button.timestamp);
            break;
        }
        default:
            break;
        }
    }

protected:
    // Window pixels to pixels of the picture scaled into the window; the fractions carry over.
    int ToPicture(int axis, int d)
    {
        // The scale comes from the window system, per axis, for the window set in
        // SetCooperativeLevel.
        float scale[2];
        WndPictureScale(window, &scale[0], &scale[1]);
        carry[axis] += float(d) * scale[axis];
        // int() truncates toward zero, so the carry keeps the sign of the motion. With scale 0.5,
        // moves of 3 then 1 give 1 (carry 0.5) then 1 (carry 0), and -3 gives -1 with carry -0.5.
        // The carry builds even while unacquired.
        int whole = int(carry[axis]);
        carry[axis] -= float(whole);
        return whole;
    }
    float carry[2] = {0.0f, 0.0f};
    // A fast mouse sends far more motion than a frame's records hold: motion adds to the newest record of
    // its axis while only motion has come since, so none is lost and clicks keep their place between moves.
    void AddMotion(uint32_t offset, int32_t delta, uint32_t time)
    {
        if (!acquired)
            return;
        for (auto r = buffer.rbegin(); r != buffer.rend(); ++r) {
            if (r->offset != INP_MOUSE_X && r->offset != INP_MOUSE_Y)
                break;
            if (r->offset == offset) {
                // The merged record takes the newest time, so it dates from the last move folded
                // into it.
                r->data += uint32_t(delta); // two's complement: the signed sum, wrapping where it is defined
                r->time = time;
                return;
            }
        }
        Add(offset, uint32_t(delta), time);
    }
    // An exclusive mouse owns the pointer: relative motion, no cursor.
    int OnAcquire() override
    {
        // A failed switch to relative mode is reported but does not fail the acquire; the mouse is
        // then read as a normal pointer.
        if (exclusive && WndSdlWindow(window) && SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
            Report("no relative mouse mode");
        return INP_OK;
    }
    void OnUnacquire() override
    {
        if (exclusive && WndSdlWindow(window))
            SDL_SetRelativeMouseMode(SDL_FALSE);
    }
};

// Scales an engine level, given in ten-thousandths of full, to an SDL range through 64-bit
// arithmetic, truncating toward zero. 5000 of 0x7FFF gives 16383, and -10000 gives -32767.
int Scale16(int v, int full) // -10000..10000 of full
{
    return int(int64_t(v) * full / INP_FF_NOMINALMAX);
}

// Clamps to SDL's 16-bit millisecond fields: 70000 ms becomes 65535. The effect length is 32-bit
// and is not passed through this.
Uint16 Ms16(uint32_t ms)
{
    return Uint16(std::min<uint32_t>(ms, 0xFFFF));
}

// Our effect as SDL's; 0 for a kind SDL has not.
int ToSdl(const tInpEffect& in, SDL_HapticEffect* out)
{
    std::memset(out, 0, sizeof *out);
    // The engine's direction, in hundredths of a degree clockwise from up, goes into a polar
    // direction unchanged.
    SDL_HapticDirection dir{};
    dir.type = SDL_HAPTIC_POLAR;
    dir.dir[0] = in.direction;
    // INP_INFINITE and SDL_HAPTIC_INFINITY are both all ones, so the mapping keeps endless effects
    // endless.
    Uint32 length = in.duration == INP_INFINITE ? SDL_HAPTIC_INFINITY : in.duration;
    // SDL's button field uses 0 for no trigger, so the engine's 0-based button index moves up by
    // one: button 0 becomes 1.
    Uint16 button = in.button >= 0 ? Uint16(in.button + 1) : 0;
    // Generic so that one body fills the constant, ramp and periodic structures, which share these
    // field names. Envelope levels run 0..10000, giving 0..0x7FFF.
    auto envelope = [&](auto& e) {
        e.direction = dir;
        e.length = length;
        e.delay = Ms16(in.delay);
        e.button = button;
        e.interval = Ms16(in.interval);
        e.attack_length = Ms16(in.attackTime);
        e.attack_level = Uint16(Scale16(in.attackLevel, 0x7FFF));
        e.fade_length = Ms16(in.fadeTime);
        e.fade_level = Uint16(Scale16(in.fadeLevel, 0x7FFF));
    };
    switch (in.type) {
    case INP_FX_CONSTANT:
        out->type = SDL_HAPTIC_CONSTANT;
        envelope(out->constant);
        out->constant.level = Sint16(Scale16(in.level, 0x7FFF));
        return 1;
    case INP_FX_RAMP:
        out->type = SDL_HAPTIC_RAMP;
        envelope(out->ramp);
        out->ramp.start = Sint16(Scale16(in.start, 0x7FFF));
        out->ramp.end = Sint16(Scale16(in.end, 0x7FFF));
        return 1;
    case INP_FX_SINE:
    case INP_FX_TRIANGLE:
    case INP_FX_SAWTOOTHUP:
    case INP_FX_SAWTOOTHDOWN: {
        static const Uint16 kType[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                       SDL_HAPTIC_SAWTOOTHDOWN};
        // The index depends on SINE through SAWTOOTHDOWN being consecutive in eInpEffectType in
        // this order. kType must follow that order.
        out->type = kType[in.type - INP_FX_SINE];
        envelope(out->periodic);
        out->periodic.period = Ms16(in.period);
        out->periodic.magnitude = Sint16(Scale16(in.magnitude, 0x7FFF));
        out->periodic.offset = Sint16(Scale16(in.offset, 0x7FFF));
        out->periodic.phase = Uint16(in.phase);
        return 1;
    }
    case INP_FX_SPRING:
    case INP_FX_DAMPER:
    case INP_FX_INERTIA:
    case INP_FX_FRICTION: {
        static const Uint16 kType[] = {SDL_HAPTIC_SPRING, SDL_HAPTIC_DAMPER, SDL_HAPTIC_INERTIA,
                                       SDL_HAPTIC_FRICTION};
        out->type = kType[in.type - INP_FX_SPRING];
        // Conditions have no envelope, so only the timing fields are set. Attack and fade fields
        // are ignored for them.
        SDL_HapticCondition& c = out->condition;
        c.direction = dir;
        c.length = length;
        c.delay = Ms16(in.delay);
        c.button = button;
        c.interval = Ms16(in.interval);
        // The same values go to all three condition axes. Saturation and deadband are unsigned and
        // scale to 0xFFFF, while coefficient and center are signed and scale to 0x7FFF.
        for (int a = 0; a < 3; ++a) {
            c.right_sat[a] = c.left_sat[a] = Uint16(Scale16(in.saturation, 0xFFFF));
            c.right_coeff[a] = c.left_coeff[a] = Sint16(Scale16(in.coefficient, 0x7FFF));
            c.deadband[a] = Uint16(Scale16(in.deadband, 0xFFFF));
            c.center[a] = Sint16(Scale16(in.center, 0x7FFF));
        }
        return 1;
    }
    default:
        // An unknown type leaves out zeroed. Callers treat 0 as an invalid effect, and Reopen
        // skips such effects.
        return 0;
    }
}

// A game controller, polled; its force feedback through the haptic device of the same joystick. When it is
// unplugged it reads as lost, and acquiring looks for it again by its GUID, effects and ranges restored.
class cSdlJoystick : public cSdlDevice {
public:
    explicit cSdlJoystick(int index) : cSdlDevice(INP_KIND_JOYSTICK)
    {
        // The default range is SDL's raw range, and with it Scale returns v unchanged. For
        // example, v = 100 gives (65535 * 32868 + 32767) / 65535 = 32868, and -32768 + 32868 =
        // 100.
        for (auto& r : ranges)
            r[0] = -32768, r[1] = 32767;
        // A failed open leaves joy null. CreateDevice checks Opened and deletes such a device, so
        // the GUID and haptic steps run only for an opened controller.
        if (!Open(index)) {
            Report("cannot open the controller");
            return;
        }
        guid = SDL_JoystickGetGUID(joy);
        OpenHaptic();
    }
    ~cSdlJoystick() override { Close(); }
    bool Opened() const { return joy != nullptr; }

    // ReadState comes first, so an unacquired or already lost controller is not touched. A detach
    // found here closes SDL's handles and leaves the device lost, and only Acquire, through
    // Reopen, brings it back.
    int Poll() override
    {
        if (int r = ReadState())
            return r;
        SDL_JoystickUpdate();
        if (!joy || !SDL_JoystickGetAttached(joy)) {
            Close();
            acquired = false;
            lost = true;
            return INP_INPUTLOST;
        }
        return INP_OK;
    }
    // Reads the values SDL last stored for the controller; Poll's SDL_JoystickUpdate refreshes
    // them. The zeroing makes places without an axis, absent buttons and unset slots read 0.
    int GetJoyState(tInpJoyState* s) override
    {
        if (!s)
            return INP_INVALIDPARAM;
        if (int r = ReadState())
            return r;
        // A lost controller has already failed ReadState; this covers an acquired device whose
        // open failed.
        if (!joy)
            return INP_INPUTLOST;
        std::memset(s, 0, sizeof *s);
        int32_t* places[INP_JOY_AXES] = {&s->axes[0], &s->axes[1], &s->axes[2], &s->axes[3],
                                         &s->axes[4], &s->axes[5], &s->sliders[0], &s->sliders[1]};
        for (int p = 0; p < INP_JOY_AXES; ++p)
            if (source[p] != NONE)
                *places[p] = Scale(p, Read(p));
        // Only the first four hats are reported. Slots without a hat read centred rather than 0,
        // since 0 means up.
        for (int p = 0; p < 4; ++p)
            s->povs[p] = p < SDL_JoystickNumHats(joy) ? Pov(SDL_JoystickGetHat(joy, p)) : INP_POV_CENTRED;
        int buttons = std::min(SDL_JoystickNumButtons(joy), 128);
        for (int b = 0; b < buttons; ++b)
            s->buttons[b] = SDL_JoystickGetButton(joy, b) ? 0x80 : 0;
        return INP_OK;
    }
    // Attached is reported from the live handle, so an unplugged controller shows none. Force
    // feedback is reported only while a haptic device is open.
    int GetCaps(int* flags) override
    {
        *flags = (joy && SDL_JoystickGetAttached(joy) ? INP_CAPS_ATTACHED : 0) |
                 (haptic ? INP_CAPS_FORCEFEEDBACK : 0);
        return INP_OK;
    }
    int EnumAxes(int (*callback)(int, void*), void* user) override
    {
        if (!joy)
            return INP_INPUTLOST;
        // Calls back with places, not SDL axis numbers: a pad reports 0 to 4, and a stick whatever
        // its axes were placed on.
        for (int p = 0; p < INP_JOY_AXES; ++p)
            if (source[p] != NONE && !callback(p, user))
                break;
        return INP_OK;
    }
    // Ranges are kept by place and survive Open, so they still hold after a controller is
    // replugged. An empty or inverted range is refused, which keeps Scale's span positive.
    int SetAxisRange(int axis, int min, int max) override
    {
        if (axis < 0 || axis >= INP_JOY_AXES || min >= max)
            return INP_INVALIDPARAM;
        ranges[axis][0] = min;
        ranges[axis][1] = max;
        return INP_OK;
    }
    int SetGain(int g) override
    {
        if (g < 0 || g > INP_FF_NOMINALMAX)
            return INP_INVALIDPARAM;
        // Stored even when the device has no gain control, so Reopen can apply it again. SDL takes
        // percent: 10000 becomes 100, and 5050 becomes 50.
        gain = g;
        if (haptic && (SDL_HapticQuery(haptic) & SDL_HAPTIC_GAIN) && SDL_HapticSetGain(haptic, g / 100) != 0)
            return INP_FAILED;
        return INP_OK;
    }
    int CreateEffect(const tInpEffect& effect, int* handle) override
    {
        SDL_HapticEffect sdl;
        // The type is checked before the device, so an unknown effect is a parameter error even on
        // a controller without force feedback.
        if (!handle || !ToSdl(effect, &sdl))
            return INP_INVALIDPARAM;
        if (!haptic)
            return INP_INPUTLOST;
        int id = SDL_HapticNewEffect(haptic, &sdl);
        if (id < 0) {
            Report("cannot create the effect");
            return INP_FAILED;
        }
        // The description is kept so that Reopen can recreate the effect. The handle is the index
        // into effects; entries are never removed, so later handles stay valid after a release.
        effects.push_back(tEffect{effect, id, true});
        *handle = int(effects.size()) - 1;
        return INP_OK;
    }
    int StartEffect(int handle, uint32_t iterations) override
    {
        tEffect* e = Effect(handle);
        if (!e)
            return INP_INVALIDPARAM;
        if (!haptic)
            return INP_INPUTLOST;
        return SDL_HapticRunEffect(haptic, e->sdlId, iterations) == 0 ? INP_OK : INP_FAILED;
    }
    int StopEffect(int handle) override
    {
        tEffect* e = Effect(handle);
        if (!e)
            return INP_INVALIDPARAM;
        if (!haptic)
            return INP_INPUTLOST;
        return SDL_HapticStopEffect(haptic, e->sdlId) == 0 ? INP_OK : INP_FAILED;
    }
    void ReleaseEffect(int handle) override
    {
        if (tEffect* e = Effect(handle)) {
            if (haptic)
                SDL_HapticDestroyEffect(haptic, e->sdlId);
            // The entry stays, marked dead, so its index is never reused. Effect returns null for
            // it afterwards.
            e->live = false;
        }
    }

protected:
    // A controller lost by Poll has no handle; acquiring looks for it again by GUID. INP_INPUTLOST
    // stays until it is plugged back in.
    int OnAcquire() override
    {
        if (!joy)
            Reopen();
        return joy ? INP_OK : INP_INPUTLOST;
    }

private:
    struct tEffect {
        tInpEffect desc;
        int sdlId;
        bool live;
    };

    // Negative markers, so they cannot clash with SDL axis numbers, which start at 0.
    enum { NONE = -1, PAD_TRIGGERS = -2 };

    // Opens the joystick, as a game pad when the window system knows its layout, and places its axes. Sticks,
    // throttles and wheels with a pad layout keep their own axes: a layout has no place for a twist or throttle.
    bool Open(int index)
    {
        // Only devices SDL knows a layout for and that report themselves as game controllers are
        // read through SDL's game-controller layer. Other mapped devices, such as flight sticks,
        // are read as joysticks.
        if (SDL_IsGameController(index) && SDL_JoystickGetDeviceType(index) == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
            pad = SDL_GameControllerOpen(index);
            joy = pad ? SDL_GameControllerGetJoystick(pad) : nullptr;
        } else {
            joy = SDL_JoystickOpen(index);
        }
        // Reset on every open, because Reopen may find the controller under a different layout.
        std::fill(source, source + INP_JOY_AXES, int(NONE));
        // The Z rotation and both sliders keep NONE and read 0 on a pad.
        if (pad) {
            // A pad as pads are read by their kind: sticks in X, Y and the X and Y rotations, triggers in Z.
            source[0] = SDL_CONTROLLER_AXIS_LEFTX;
            source[1] = SDL_CONTROLLER_AXIS_LEFTY;
            source[2] = PAD_TRIGGERS;
            source[3] = SDL_CONTROLLER_AXIS_RIGHTX;
            source[4] = SDL_CONTROLLER_AXIS_RIGHTY;
        } else if (joy) {
            const int count = SDL_JoystickNumAxes(joy);
            // place has one slot per axis, with size 0 if SDL returns a negative count.
            std::vector<int> ids = AxisIdentities(joy, count), place(size_t(std::max(count, 0)));
            if (!ids.empty()) {
                // For example, axes named X, Y, throttle and rudder are placed on 0, 1, 6 and 5.
                InpPlaceAxes(ids.data(), count, place.data());
            } else {
                // Nothing says what the axes are: in their order, as the device lists them.
                for (int a = 0; a < count; ++a)
                    place[size_t(a)] = a < INP_JOY_AXES ? a : -1;
            }
            // Inverts place into source, so each of the eight places points at the SDL axis read
            // there. Axes with place -1 are not read.
            for (int a = 0; a < count; ++a)
                if (place[size_t(a)] >= 0)
                    source[place[size_t(a)]] = a;
        }
        return joy != nullptr;
    }
    // The raw value -32768..32767 of the axis in place p.
    int Read(int p) const
    {
        if (!pad)
            return SDL_JoystickGetAxis(joy, source[p]);
        if (source[p] != PAD_TRIGGERS)
            return SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(source[p]));
        // Triggers rest at 0 and run to 32767. The left trigger alone gives +32767, the right
        // alone -32767, and both fully pressed give 0, so Z stays within the raw range.
        return SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
               SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    }
    // What the stick's axes are, in SDL's order, from the kernel's device; empty when that cannot be had.
    static std::vector<int> AxisIdentities(SDL_Joystick* stick, int count)
    {
        // Only evdev devices can be asked; for any other path, or a device that cannot be opened,
        // the result is empty and Open falls back to list order.
        std::vector<int> ids;
        const char* path = SDL_JoystickPath(stick);
        if (!path || std::strncmp(path, "/dev/input/event", 16) != 0)
            return ids;
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return ids;
        const size_t word = 8 * sizeof(unsigned long);
        // One bit per absolute axis code, rounded up to whole words as the kernel fills them.
        unsigned long bits[(ABS_CNT + word - 1) / word] = {};
        if (ioctl(fd, EVIOCGBIT(EV_ABS, sizeof bits), bits) >= 0) {
            // SDL counts the absolute axes in code order; the hat pairs become hats.
            for (size_t code = 0; code < ABS_MAX; ++code)
                if ((code < ABS_HAT0X || code > ABS_HAT3Y) && ((bits[code / word] >> (code % word)) & 1))
                    ids.push_back(code <= ABS_BRAKE ? int(code) : -1);
        }
        close(fd);
        // The count must match, or the position of an identity would not match SDL's axis index.
        if (int(ids.size()) != count)
            ids.clear(); // SDL saw other axes than these
        return ids;
    }

    // Null for a negative, out-of-range or released handle, so the effect calls reject those as
    // invalid parameters.
    tEffect* Effect(int handle)
    {
        if (handle < 0 || handle >= int(effects.size()) || !effects[size_t(handle)].live)
            return nullptr;
        return &effects[size_t(handle)];
    }
    int Scale(int axis, int v) const
    {
        int64_t lo = ranges[axis][0], hi = ranges[axis][1];
        int64_t span = (hi - lo) * (int64_t(v) + 32768);
        // span is never negative because v is at least -32768 and hi is greater than lo. Adding
        // 32767 before dividing rounds to the nearest value. For the range -1000..1000, -32768
        // gives -1000, 0 gives 0 and 32767 gives 1000.
        return int(lo + (span + 32767) / 65535); // rounded, so the middle of -1000..1000 is 0
    }
    static uint32_t Pov(Uint8 hat)
    {
        // The eight directions go to hundredths of a degree clockwise from up; centred and any
        // other combination read as INP_POV_CENTRED.
        switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return INP_POV_CENTRED;
        }
    }
    // Each controller with force feedback brings up the haptic subsystem itself. hapticInit
    // records this, so Close quits it exactly once.
    void OpenHaptic()
    {
        if (!SDL_JoystickIsHaptic(joy))
            return;
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
            Report("no force feedback");
            return;
        }
        hapticInit = true;
        haptic = SDL_HapticOpenFromJoystick(joy);
        if (!haptic)
            Report("cannot open the controller's force feedback");
    }
    // The controller came back: find it by its GUID and put back what the engine had set on it.
    void Reopen()
    {
        // Refreshes SDL's device list so a controller plugged in since the last update can be
        // found.
        SDL_JoystickUpdate();
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            SDL_JoystickGUID g = SDL_JoystickGetDeviceGUID(i);
            // Matches by GUID. With two identical controllers sharing a GUID, the first that opens
            // is taken.
            if (std::memcmp(&g, &guid, sizeof g) != 0)
                continue;
            if (!Open(i))
                continue;
            OpenHaptic();
            if (haptic) {
                // Applied through SetGain with the stored value, so the device's gain returns to
                // what the engine last set.
                SetGain(gain);
                SDL_HapticEffect sdl;
                // Released effects stay dead; live ones get new SDL ids, while their engine
                // handles stay the same.
                for (tEffect& e : effects)
                    if (e.live && ToSdl(e.desc, &sdl))
                        e.sdlId = SDL_HapticNewEffect(haptic, &sdl);
            }
            return;
        }
    }
    // effects, ranges, gain and GUID are kept, so Reopen can restore the controller as it was.
    void Close()
    {
        if (haptic)
            SDL_HapticClose(haptic);
        haptic = nullptr;
        if (hapticInit)
            SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        hapticInit = false;
        if (pad)
            SDL_GameControllerClose(pad); // and its joystick
        else if (joy)
            SDL_JoystickClose(joy);
        pad = nullptr;
        joy = nullptr;
    }

    SDL_GameController* pad = nullptr;
    SDL_Joystick* joy = nullptr;
    // Per place: the SDL joystick axis (a stick), the game-controller axis or PAD_TRIGGERS (a pad), or NONE.
    int source[INP_JOY_AXES];
    SDL_Haptic* haptic = nullptr;
    bool hapticInit = false;
    SDL_JoystickGUID guid{};
    int ranges[INP_JOY_AXES][2];
    // Full gain until SetGain runs, and reapplied by Reopen.
    int gain = INP_FF_NOMINALMAX;
    std::vector<tEffect> effects;
};

// SDL calls a watch as each event enters its queue, before the window's pump can drain it. Only
// input and window events are passed on; everything else returns at once.
int SDLCALL Watch(void*, SDL_Event* e)
{
    // Only what the main thread's pump queues; other threads push only their own wake-up events.
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_WINDOWEVENT:
        break;
    default:
        return 1;
    }
    // Copied: a device may go away while the events of its last frame arrive.
    std::vector<cSdlDevice*> devices = s_devices;
    for (cSdlDevice* d : devices)
        d->OnEvent(*e);
    return 1;
}

class cSdlSystem : public cInpSystem {
public:
    // The watch is added with this system and removed with the same pair. The events subsystem it
    // relies on was brought up by CreateSdlSystem and is quit here.
    cSdlSystem() { SDL_AddEventWatch(Watch, this); }
    ~cSdlSystem() override
    {
        SDL_DelEventWatch(Watch, this);
        // Quits the controller subsystem only if this system brought it up.
        if (joystickInit)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Each call makes a new device. Mouse and keyboard can always be made, while a controller
    // needs the controller subsystem, a current index and a successful open.
    cInpDevice* CreateDevice(int kind, int controller) override
    {
        switch (kind) {
        case INP_KIND_MOUSE:
            return new cSdlMouse;
        case INP_KIND_KEYBOARD:
            return new cSdlKeyboard;
        case INP_KIND_JOYSTICK: {
            if (!Joysticks() || controller < 0 || controller >= SDL_NumJoysticks())
                return nullptr;
            cSdlJoystick* joy = new cSdlJoystick(controller);
            if (joy->Opened())
                return joy;
            delete joy;
            return nullptr;
        }
        default:
            return nullptr;
        }
    }
    // The index passed to the callback is the one CreateDevice takes. A controller SDL gives no
    // name for is reported with an empty name.
    int EnumControllers(int (*callback)(int, const char*, void*), void* user) override
    {
        if (!Joysticks())
            return INP_OK; // no controller subsystem: no controllers
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            const char* name = SDL_JoystickNameForIndex(i);
            if (!callback(i, name ? name : "", user))
                break;
        }
        return INP_OK;
    }

private:
    // Brings up the controller subsystem on the first need. After a failure the flag stays false,
    // so the next call tries again.
    bool Joysticks()
    {
        if (!joystickInit) {
            // Game pads are read through their layouts; the subsystem brings the joysticks along.
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
                Report("no game controllers");
                return false;
            }
            joystickInit = true;
        }
        return true;
    }
    bool joystickInit = false;
};

cInpSystem* CreateSdlSystem()
{
    // The event subsystem comes first: without it there is no queue for the watch to listen to.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        Report("no event system");
        return nullptr;
    }
    return new cSdlSystem;
}

// Null means the SDL system. Tests set their own maker through InpSetFactory.
tInpFactory s_factory = nullptr;

// Injected events go through SDL's queue, so the watch sees them exactly like real ones. Before
// the event subsystem is up, they are dropped silently.
void Push(SDL_Event& e)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    if (SDL_PushEvent(&e) < 0)
        Report("cannot queue an event");
}

SDL_Window* FocusWindow()
{
    // With no video subsystem there is no focus window; injected keys then carry window ID 0.
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
}

} // namespace

cInpSystem* InpCreateSystem()
{
    return s_factory ? s_factory() : CreateSdlSystem();
}

tInpFactory InpSetFactory(tInpFactory factory)
{
    tInpFactory previous = s_factory;
    s_factory = factory;
    return previous;
}

int InpScanCodeForUsage(int usage)
{
    // SDL scancodes are USB usage numbers, so the usage indexes the table directly. Usage 4, the A
    // key, gives 0x1E, and 0 or an out-of-range number gives 0.
    return usage > 0 && usage < SDL_NUM_SCANCODES ? KeyTable().codes[usage] : 0;
}

void InpPlaceAxes(const int* identity, int count, int* place)
{
    // The identities are the kernel codes AxisIdentities reads, so the two are interchangeable.
    static_assert(INP_AXIS_RZ == ABS_RZ && INP_AXIS_THROTTLE == ABS_THROTTLE && INP_AXIS_BRAKE == ABS_BRAKE,
                  "identities are the kernel's codes");
    enum { RZ = 5, SLIDER0 = 6, SLIDER1 = 7 };
    bool taken[INP_JOY_AXES] = {};
    // Refuses a place already taken and an axis already placed. This lets later stages skip axes
    // that earlier ones handled.
    auto put = [&](int i, int p) {
        if (taken[p] || place[i] >= 0)
            return false;
        taken[p] = true;
        place[i] = p;
        return true;
    };
    for (int i = 0; i < count; ++i)
        place[i] = -1;
    // Axes named X to Z rotation take their own place. A second axis with the same identity finds
    // it taken and stays -1.
    for (int i = 0; i < count; ++i)
        if (identity[i] >= INP_AXIS_X && identity[i] <= INP_AXIS_RZ)
            put(i, identity[i]);
    // A rudder twists only where no real Z rotation stood. Otherwise it competes for a slider in
    // the second pass.
    for (int i = 0; i < count; ++i)
        if (identity[i] == INP_AXIS_RUDDER)
            put(i, RZ);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i) {
            const int id = identity[i];
            // Throttles claim the sliders in the first pass, and rudder, wheel, gas and brake in
            // the second. For X, Y, throttle, gas and brake, the throttle gets 6, gas 7 and brake
            // nothing. An already-placed rudder is refused by both put calls.
            const bool slider = pass == 0 ? id == INP_AXIS_THROTTLE : id >= INP_AXIS_RUDDER && id <= INP_AXIS_BRAKE;
            if (slider && !put(i, SLIDER0))
                put(i, SLIDER1);
        }
}

void InpInjectKey(int usage, int down, int repeat)
{
    SDL_Event e{};
    // The usage doubles as the SDL scancode, and the key symbol is looked up from it as SDL would.
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    SDL_Window* w = FocusWindow();
    e.key.windowID = w ? SDL_GetWindowID(w) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // A repeat is queued as one; the keyboard device then ignores it, as it does for real
    // auto-repeat.
    e.key.repeat = Uint8(repeat ? 1 : 0);
    e.key.keysym.scancode = SDL_Scancode(usage);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(usage));
    Push(e);
}

void InpInjectMouseMotion(int dx, int dy)
{
    // Zero-initialised, so which is 0 rather than the touch ID and the mouse accepts it. Only
    // relative motion is set.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
}

void InpInjectMouseWheel(int notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.timestamp = SDL_GetTicks();
    e.wheel.y = notches;
    // Normal direction, so the notches keep their sign in the mouse's records.
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

void InpInjectMouseButton(int button, int down)
{
    // The engine's button order mapped to SDL's; numbers outside 0..4 are ignored.
    static const Uint8 kSdl[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    if (button < 0 || button > 4)
        return;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.button = kSdl[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    Push(e);
}

namespace {
// At most one software controller at a time; each attach fails while this is set.
SDL_Joystick* s_virtual = nullptr;
// The subsystem that the current attach brought up, so detaching quits exactly that one.
Uint32 s_virtualSystems = SDL_INIT_JOYSTICK; // what the attached controller brought up
}

int InpAttachVirtualController(int axes, int buttons, int hats)
{
    if (s_virtual || SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return 0;
    // Attached as a flight stick, so Open reads it as a plain joystick, with axes in list order
    // when no kernel device describes them.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, axes, buttons, hats);
    s_virtual = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    // On failure the joystick subsystem initialised above is quit again, leaving the init count as
    // it was.
    if (!s_virtual) {
        Report("no virtual controller");
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        return 0;
    }
    return 1;
}

int InpAttachVirtualPad(int axes, int buttons, const char* layout, int flightStick)
{
    if (s_virtual || !layout || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return 0;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // The type decides how Open reads the device: a game-controller type is read through the
    // layout, while a flight stick keeps its raw axes even with a layout.
    desc.type = flightStick ? SDL_JOYSTICK_TYPE_FLIGHT_STICK : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.name = "Virtual pad";
    // A product of its own, so the layout given, not one SDL makes for virtual pads, lays it out.
    desc.vendor_id = 0x1209;
    desc.product_id = 0x0001;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    char guid[64] = {};
    // The GUID string is only made for a successful attach. On failure the empty GUID is never
    // used, because the index is tested first.
    if (index >= 0)
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    const std::string mapping = std::string(guid) + ",Virtual pad," + layout + ","; // SDL appends fields
    // The layout is registered for this GUID before the joystick opens, so the system's Open finds
    // a known pad.
    s_virtual = index >= 0 && SDL_GameControllerAddMapping(mapping.c_str()) >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!s_virtual) {
        Report("no virtual pad");
        // A device attached but failing later is detached again before the subsystem is quit.
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        return 0;
    }
    s_virtualSystems = SDL_INIT_GAMECONTROLLER;
    return 1;
}

void InpSetVirtualController(int what, int index, int value)
{
    if (!s_virtual)
        return;
    switch (what) {
    case INP_VIRTUAL_AXIS:
        // Clamped to the 16-bit range, so 40000 becomes 32767.
        SDL_JoystickSetVirtualAxis(s_virtual, index, Sint16(std::max(-32768, std::min(32767, value))));
        break;
    case INP_VIRTUAL_BUTTON:
        SDL_JoystickSetVirtualButton(s_virtual, index, Uint8(value ? 1 : 0));
        break;
    case INP_VIRTUAL_HAT: {
        static const Uint8 kHats[] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                      SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT,  SDL_HAT_LEFTUP};
        // Only the eight directions, multiples of 4500 from 0 to 31500, map to SDL hats: 9000
        // gives right, while 4000 or INP_POV_CENTRED give centred.
        Uint8 hat = value >= 0 && value < 36000 && value % 4500 == 0 ? kHats[value / 4500] : SDL_HAT_CENTERED;
        SDL_JoystickSetVirtualHat(s_virtual, index, hat);
        break;
    }
    default:
        break;
    }
}

void InpDetachVirtualController()
{
    if (!s_virtual)
        return;
    // Detaching needs the device index, which is found by the opened joystick's instance ID.
    SDL_JoystickID id = SDL_JoystickInstanceID(s_virtual);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    SDL_JoystickClose(s_virtual);
    s_virtual = nullptr;
    // Quits what attach brought up, then resets the record to the joystick subsystem for the next
    // attach.
    SDL_QuitSubSystem(s_virtualSystems);
    s_virtualSystems = SDL_INIT_JOYSTICK;
}
