// Input devices of the window system: the keyboard, the mouse and game controllers, read the way the engine
// expects them: buffered records (what changed, in order) or an immediate state, acquired per device, and
// force-feedback effects on a controller that has them.
//
// Numbers that reach data and scripts keep the specified platform's values: keyboard records carry its 8-bit
// scan codes, controller axes read in the range the engine sets, hat readings are hundredths of a degree
// clockwise from up (all bits set when centred), wheel records count 120 per notch.
//
// The system sits behind an interface so that tests put their own in its place (InpSetFactory).
#pragma once
#include "Platform/Window.h"

#include <cstdint>

enum eInpResult {
    INP_OK = 0,
    INP_FAILED,          // any other failure
    INP_INPUTLOST,       // the device went away, or the window lost it; acquire again
    INP_NOTACQUIRED,     // read before a successful acquire
    INP_OTHERAPPHASPRIO, // another window holds the device (ours has not the focus)
    INP_NOTINITIALIZED,
    INP_INVALIDPARAM,
};

enum eInpKind { INP_KIND_MOUSE = 0, INP_KIND_KEYBOARD = 1, INP_KIND_JOYSTICK = 2 };

// Cooperative levels.
enum { INP_EXCLUSIVE = 1, INP_NONEXCLUSIVE = 2, INP_FOREGROUND = 4, INP_BACKGROUND = 8 };

// Data offsets of mouse records; a keyboard record's offset is the scan code.
enum { INP_MOUSE_X = 0, INP_MOUSE_Y = 4, INP_MOUSE_Z = 8, INP_MOUSE_BUTTON0 = 12 }; // button k at 12 + k
enum { INP_MOUSE_BUTTONS = 4, INP_WHEEL_NOTCH = 120 };

struct tInpRecord {
    uint32_t offset;
    uint32_t data; // axes: the signed movement; keys and buttons: 0x80 down, 0 up
    uint32_t time; // milliseconds
    uint32_t sequence;
};

// A controller's state; axes in the range set on them. Axes stand where their kind says: a game pad's
// sticks in X, Y and the X and Y rotations with its triggers together in Z (left up, right down), a
// stick's axes by the identities the device gives them; places without an axis read 0.
struct tInpJoyState {
    int32_t axes[6]; // X, Y, Z, X rotation, Y rotation, Z rotation
    int32_t sliders[2];
    uint32_t povs[4];
    uint8_t buttons[128];
};
enum { INP_JOY_AXES = 8 }; // the six axes and the two sliders, in that order

// What a stick's axis is, as the device names it (the values of Linux's absolute axis codes).
enum eInpAxisId {
    INP_AXIS_X, INP_AXIS_Y, INP_AXIS_Z, INP_AXIS_RX, INP_AXIS_RY, INP_AXIS_RZ,
    INP_AXIS_THROTTLE, INP_AXIS_RUDDER, INP_AXIS_WHEEL, INP_AXIS_GAS, INP_AXIS_BRAKE,
};
// The places of a stick's axes among the eight of tInpJoyState (0..5 the axes, 6 and 7 the sliders), from
// their identities (an eInpAxisId, or -1 when unknown): place[i] for axis i, -1 for an axis with no place.
// The six axes keep their names, a rudder twists where nothing else does, throttles and then the other
// pedals and wheels fill the sliders.
void InpPlaceAxes(const int* identity, int count, int* place);
const uint32_t INP_POV_CENTRED = 0xFFFFFFFFu;

enum { INP_CAPS_ATTACHED = 1, INP_CAPS_FORCEFEEDBACK = 0x100 };

const uint32_t INP_INFINITE = 0xFFFFFFFFu; // iterations and durations without end
enum { INP_FF_NOMINALMAX = 10000 };        // full magnitude and full gain

enum eInpEffectType {
    INP_FX_CONSTANT,
    INP_FX_RAMP,
    INP_FX_SINE,
    INP_FX_TRIANGLE,
    INP_FX_SAWTOOTHUP,
    INP_FX_SAWTOOTHDOWN,
    INP_FX_SPRING,
    INP_FX_DAMPER,
    INP_FX_INERTIA,
    INP_FX_FRICTION,
    INP_FX_COUNT
};

// One force-feedback effect. Levels are -10000..10000 of full force, times in milliseconds, angles in
// hundredths of a degree.
struct tInpEffect {
    int type;           // eInpEffectType
    uint32_t duration;  // INP_INFINITE: until stopped
    uint32_t delay;
    uint32_t interval;  // between repeats while the trigger button is held
    int32_t direction;  // 0..35999, clockwise from up
    int32_t button;     // trigger button, -1 none
    int32_t level;      // constant
    int32_t start, end; // ramp
    int32_t magnitude, offset, phase;
    uint32_t period;    // periodic
    int32_t coefficient, saturation, deadband, center; // conditions
    int32_t attackLevel, fadeLevel;                    // envelope; levels 0..10000
    uint32_t attackTime, fadeTime;
};

class cInpDevice {
public:
    virtual ~cInpDevice() {}
    virtual int Kind() const = 0;

    virtual int SetCooperativeLevel(tWndHandle window, int flags) = 0;
    // How many records the device keeps between reads; the newest are dropped once it is full.
    virtual int SetBufferSize(int records) = 0;
    virtual int Acquire() = 0;
    virtual int Unacquire() = 0;

    // Takes up to *count records, oldest first; *count becomes the number taken.
    virtual int GetRecords(tInpRecord* records, int* count) = 0;
    // The keyboard's 256 key bytes.
    virtual int GetKeyState(uint8_t* keys) = 0;
    virtual int Poll() = 0;
    virtual int GetJoyState(tInpJoyState* state) = 0;

    virtual int GetWheelGranularity(int* granularity) = 0;
    virtual int GetCaps(int* flags) = 0;
    // Calls back once per axis (0..INP_JOY_AXES-1 as present) until the callback returns 0.
    virtual int EnumAxes(int (*callback)(int axis, void* user), void* user) = 0;
    virtual int SetAxisRange(int axis, int min, int max) = 0;

    // Force feedback; gain 0..10000.
    virtual int SetGain(int gain) = 0;
    virtual int CreateEffect(const tInpEffect& effect, int* handle) = 0;
    virtual int StartEffect(int handle, uint32_t iterations) = 0;
    virtual int StopEffect(int handle) = 0;
    virtual void ReleaseEffect(int handle) = 0;
};

class cInpSystem {
public:
    virtual ~cInpSystem() {}
    // The system mouse or keyboard (controller ignored), or a controller by its place in the enumeration;
    // null when it cannot be had.
    virtual cInpDevice* CreateDevice(int kind, int controller) = 0;
    // Calls back for each attached game controller until the callback returns 0.
    virtual int EnumControllers(int (*callback)(int controller, const char* name, void* user), void* user) = 0;
};

// The input system; null when the window system has none to give. The caller deletes it.
cInpSystem* InpCreateSystem();
typedef cInpSystem* (*tInpFactory)();
// Puts a maker of systems in place of the window system's (null puts it back); returns the previous one.
tInpFactory InpSetFactory(tInpFactory factory);

// The scan code of a key given by its USB keyboard usage number, 0 for keys without one.
int InpScanCodeForUsage(int usage);

// For tests: events as the window system would send them, through its own queue (real SDL events).
void InpInjectKey(int usage, int down, int repeat);
void InpInjectMouseMotion(int dx, int dy);
void InpInjectMouseWheel(int notches);
void InpInjectMouseButton(int button, int down); // 0 left, 1 right, 2 middle, 3 and 4 the side buttons

// For tests: a controller made in software (no force feedback), found by the system like a plugged-in one.
// Attaching again after a detach plugs the same controller back in. 1 on success.
int InpAttachVirtualController(int axes, int buttons, int hats);
enum { INP_VIRTUAL_AXIS, INP_VIRTUAL_BUTTON, INP_VIRTUAL_HAT };
// For tests: a game pad (or, with flightStick set, a flight stick) made in software whose axes and buttons
// the window system's game-controller mapping fields lay out, e.g. "leftx:a0,lefty:a1,lefttrigger:b6".
// 1 on success.
int InpAttachVirtualPad(int axes, int buttons, const char* layout, int flightStick = 0);
// Axis values -32768..32767 (a trigger at rest is -32768), buttons 0 or 1, hats as readings (hundredths of
// a degree, INP_POV_CENTRED).
void InpSetVirtualController(int what, int index, int value);
void InpDetachVirtualController();
