// The input object: up to three devices (mouse, keyboard, the first game controller that starts) writing one
// state record once per frame, which the game, the menus and the console read; and the force-feedback
// effect lists played on that controller.
//
// A device that fails to start is left out of the list, so the keyboard is not always second: users find a
// device by its kind.
#pragma once
#include "Core/IndexHeap.h"
#include "Core/PtrArray.h"
#include "Core/StrHash.h"
#include "Input/KeyQueue.h"
#include "Platform/Input.h"

#include <algorithm>
#include <cstdint>
#include <vector>

enum eInputKind { INPUT_MOUSE = INP_KIND_MOUSE, INPUT_KEYBOARD = INP_KIND_KEYBOARD, INPUT_JOYSTICK = INP_KIND_JOYSTICK };

// Indices of the state record's buttons.
enum {
    INPUT_BUTTONS = 283,
    INPUT_MOUSE_BUTTON0 = 256, // mouse buttons 0..7
    INPUT_JOY_BUTTON0 = 263,   // controller buttons 0..15 (263 is also mouse button 7)
    INPUT_HAT_UP = 279,
    INPUT_HAT_LEFT = 280,
    INPUT_HAT_DOWN = 281,
    INPUT_HAT_RIGHT = 282,
    INPUT_CURSORS = 11,
    INPUT_AXES = 11,
};

// The configuration variables read here (and the two switches rewritten at start-up). They belong to the
// engine's configuration, which points these at its own before InitInput; until then they point at defaults.
struct tInputConfig {
    int* useJoystick;
    int* useForceFB;
    const int* xRes;
    const int* yRes;
};
extern tInputConfig g_inputConfig;

class cInputDevice {
public:
    cInputDevice() {}
    // Unacquires and releases the platform device.
    virtual ~cInputDevice();
    cInputDevice(const cInputDevice&) = delete;
    cInputDevice& operator=(const cInputDevice&) = delete;

    // 1 when the device is acquired.
    virtual int Aquire() { return 0; }
    // Creates and configures the device; 1 on success.
    virtual int Init(tWndHandle window, cInpSystem* system) { return 0; }
    // Only the controller creates its device here, from its place in the enumeration.
    virtual int Create(int controller, cInpSystem* system) { return 1; }
    // Reads the device into the state record; 0 when it was not read.
    virtual int Update() { return 0; }
    virtual int GetNumButtons() { return 0; }
    virtual int GetNumAxes() { return 0; }
    virtual void SetProperty(int kind, int value) {}
    virtual int Kind() const = 0;

    uint8_t* buttons = nullptr;
    int32_t* cursor = nullptr;
    float* axes = nullptr;
    uint8_t* letGo = nullptr; // the input object's marks of buttons a loss let go this frame
    int32_t (*mouseAt)[2] = nullptr; // the input object's places of the mouse buttons' changes
    float sensitivity = 1.0f;
    cInpDevice* device = nullptr;

protected:
    // Takes up to *count buffered records: 1; -1 when the device was lost or not acquired (see Lost), 0 for
    // another failure, which logs the line given.
    int ReadRecords(tInpRecord* records, int* count, const char* failure);
    // A read's result that says the device was lost or not acquired: lets go and acquires again; true then.
    bool Lost(int result);
    // A lost device (another window took it) reports nothing of what happened meanwhile: a button let go
    // there would stay held here, so everything the device holds is let go, and marked in letGo so that
    // no one takes it for a release the player made.
    virtual void LetGo() {}
};

// Every change of a button read from buffered records shows for one frame at least, in the order read: a tap
// within one read reads down for a frame, and a tapped button reads up for a frame before its next press
// shows, so a once-per-press user (a key's latch, a menu's click) sees every press at any frame rate.
// pending counts a button's changes read but not shown yet (one shows a frame); its real state is the
// shown one flipped that many times. Past MAX_PENDING a whole tap is dropped.
template <int N>
struct tButtonChanges {
    enum { MAX_PENDING = 4 };
    uint8_t pending[N] = {};
    bool changed[N] = {}; // shown a change this frame

    // Before the read: one waiting change of each button shows.
    void ShowWaiting(uint8_t* shown)
    {
        for (int i = 0; i < N; ++i) {
            changed[i] = pending[i] != 0;
            if (pending[i]) {
                shown[i] ^= 0x80;
                --pending[i];
            }
        }
    }
    bool RealDown(const uint8_t* shown, int i) const { return ((shown[i] >> 7) ^ pending[i]) & 1; }
    enum eChange { NONE, SHOWN, WAITS, CANCELLED };
    // One record: shows now when the button shows no change this frame, else waits.
    eChange Change(uint8_t* shown, int i, bool down)
    {
        if (down == RealDown(shown, i))
            return NONE;
        if (!pending[i] && !changed[i]) {
            shown[i] = down ? shown[i] | 0x80 : shown[i] & 0x7F;
            changed[i] = true;
            return SHOWN;
        }
        if (pending[i] < MAX_PENDING) {
            ++pending[i];
            return WAITS;
        }
        // Full: this change and the last one waiting cancel, so the button still ends in its real state and
        // only a whole tap is lost.
        --pending[i];
        return CANCELLED;
    }
    // The whole state was read: nothing waits.
    void Forget() { std::fill(pending, pending + N, uint8_t(0)); }
    // The device was lost: every button reads up at once and nothing waits; those that read down are
    // marked in letGo (when given).
    void LetGo(uint8_t* shown, uint8_t* letGo)
    {
        for (int i = 0; i < N; ++i) {
            if (letGo && (shown[i] & 0x80))
                letGo[i] = 1;
            shown[i] &= 0x7F;
        }
        Forget();
    }
};

class cInputMouse : public cInputDevice {
public:
    enum { BUFFER = 16 };
    int Aquire() override;
    int Init(tWndHandle window, cInpSystem* system) override;
    int Update() override;
    int GetNumButtons() override { return 8; }
    int GetNumAxes() override { return 3; }
    int Kind() const override { return INPUT_MOUSE; }
    // A raw count scaled by the mouse speed, truncated toward zero.
    virtual int ScaleAxis(int raw);

    tInpRecord data[BUFFER];
    int32_t offsetX = 0, offsetY = 0, offsetZ = 0;
    int32_t wheelGranularity = 1;
    // A click within one read still shows down for a frame.
    tButtonChanges<8> clicks;
    // Where the cursor was at each button change waiting to show, oldest first.
    int32_t waitingAt[8][tButtonChanges<8>::MAX_PENDING][2] = {};

protected:
    // The buttons, and the motion and wheel of the last read: a lost read reports no movement.
    void LetGo() override;
};

class cInputKeyboard : public cInputDevice {
public:
    enum { BUFFER = 1024, MODE_BUFFERED = 1, MODE_IMMEDIATE = 2 };
    cInputKeyboard();
    ~cInputKeyboard() override;
    int Aquire() override;
    int Init(tWndHandle window, cInpSystem* system) override;
    int Update() override;
    int GetNumButtons() override { return 256; }
    void SetProperty(int kind, int value) override;
    int Kind() const override { return INPUT_KEYBOARD; }

    // Down in the state record this frame.
    int IsDown(int scanCode) const { return buttons && scanCode >= 0 && scanCode < 256 && (buttons[scanCode] & 0x80); }

    enum { SCAN_LSHIFT = 0x2A, SCAN_RSHIFT = 0x36 };

    uint8_t readMode = MODE_BUFFERED;
    tInpRecord data[BUFFER];
    tButtonChanges<256> keys;
    // Whether a shift was down when the key went down: 1 unshifted, 2 shifted, 0 not pressed.
    uint8_t pressShift[256] = {};
    cKeyQueue* scanCodes;

protected:
    void LetGo() override;

private:
    bool RealDown(int code) const { return keys.RealDown(buttons, code); }
};

// A controller that stays out (unplugged) is asked for again about once a second, not every frame; it logs one
// line when it goes and one when it is back, and reads as a device with nothing to report meanwhile.
class cInputJoystick : public cInputDevice {
public:
    enum { RETRY_MS = 1000 };
    int Aquire() override;
    int Init(tWndHandle window, cInpSystem* system) override;
    int Create(int controller, cInpSystem* system) override;
    int Update() override;
    int Kind() const override { return INPUT_JOYSTICK; }
    // Every button up, the hat and the axes centred.
    static void Release(uint8_t* buttons, float* axes);

    // Lost and not acquired since.
    bool Out() const { return out; }

protected:
    void LetGo() override;

private:
    bool out = false;
    uint64_t retryAt = 0; // when an out controller is asked for again, in the clock's milliseconds
};

// One loaded effect file: up to four effects, by their place in the input object's effect table.
class cFFEList {
public:
    enum { MAX_EFFECTS = 4 };
    virtual ~cFFEList() {}
    int32_t id = -1;
    int32_t count = 0;
    int32_t effects[MAX_EFFECTS] = {-1, -1, -1, -1};
};

class cInput {
public:
    cInput();
    virtual ~cInput();
    cInput(const cInput&) = delete;
    cInput& operator=(const cInput&) = delete;

    // 1, or 0 when the platform has no input system (the object then stays, with no devices).
    virtual int Init(void* instance, void* window);
    // Gives the device the state pointers and appends it; its index in the list.
    virtual int AddDevice(cInputDevice* device);
    // Every device in list order; 1 when all of them were read.
    virtual int Update();
    // The effect list of the file: its id, or -1 (no force-feedback device, no effect created).
    virtual int LoadFFE(const char* fileName);
    virtual void PlayFF(int id, uint32_t iterations);
    virtual void StopFF(int id);
    virtual void StopAllFF();

    void InitControllers();
    // Makes the device (or none) the force-feedback device, at full gain.
    void SetFFDevice(cInpDevice* device);

    // The first device of the kind, or null.
    cInputDevice* FindDevice(int kind) const;
    cInputKeyboard* Keyboard() const { return static_cast<cInputKeyboard*>(FindDevice(INPUT_KEYBOARD)); }
    int DeviceCount() const { return devices.Count(); }
    cInputDevice* GetDevice(int i) const { return devices.Get(i); }

    // The state record.
    uint8_t buttons[INPUT_BUTTONS];
    int32_t cursor[INPUT_CURSORS];
    float axes[INPUT_AXES];
    // Non-zero for a button that the last Update let go because its device was lost: the player did not
    // release it here, so a release latch must not act on it.
    uint8_t letGo[INPUT_BUTTONS];
    bool LetGoByLoss(int button) const { return button >= 0 && button < INPUT_BUTTONS && letGo[button]; }
    // The record as the last Update found it, before its devices were read.
    uint8_t before[INPUT_BUTTONS];
    // Down now and up before the last Update: a press made this frame, not one held into it.
    bool WentDown(int button) const
    {
        return button >= 0 && button < INPUT_BUTTONS && (buttons[button] & 0x80) && !(before[button] & 0x80);
    }
    // Where the cursor was as each mouse button last went down or came up (x, y). A read goes on moving the
    // cursor after a button's record, so a press belongs here, not to where the read leaves the cursor.
    int32_t mouseAt[8][2];
    // Where mouse button b (0..7) went down or came up in the last Update; false when it did not change there,
    // or a loss let it go.
    bool MouseChangedAt(int b, int32_t* x, int32_t* y) const;
    // What a read does before its devices write the record: keeps the record as it was and forgets the marks
    // of the last loss. Update begins with it.
    void BeginRead();

    cFFEList* loading = nullptr;
    tWndHandle window = 0;
    cInpSystem* system = nullptr;
    cPtrArray<cInputDevice> devices;
    cStrHash ffeNames;
    cPtrArray<cFFEList> ffeLists;
    std::vector<int> effectObjects; // handles on the force-feedback device
    cInpDevice* ffDevice = nullptr;
    cIndexHeap freeIds;

private:
    // Creates one effect of the file being loaded; 0 stops the file.
    int EnumEffectsInFileProc(const tInpEffect& effect);
};

extern cInput* g_input;

// Configuration variables: joystick and force feedback wanted.
extern int useJoystick, useForceFB;

// Deletes g_input and clears it.
void DoneInput();
