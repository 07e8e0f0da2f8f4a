// A platform input system of the tests' own: devices whose records, states and failures the test sets,
// and which record what the engine asked of them (acquires, axis ranges, gain, effects).
#pragma once
#include "Platform/Input.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

class cFakeInpDevice : public cInpDevice {
public:
    explicit cFakeInpDevice(int kind);
    int Kind() const override { return kind; }

    int SetCooperativeLevel(tWndHandle window, int flags) override;
    int SetBufferSize(int records) override;
    int Acquire() override;
    int Unacquire() override;
    int GetRecords(tInpRecord* records, int* count) override;
    int GetKeyState(uint8_t* keys) override;
    int Poll() override;
    int GetJoyState(tInpJoyState* state) override;
    int GetWheelGranularity(int* granularity) override;
    int GetCaps(int* flags) override;
    int EnumAxes(int (*callback)(int axis, void* user), void* user) override;
    int SetAxisRange(int axis, int min, int max) override;
    int SetGain(int gain) override;
    int CreateEffect(const tInpEffect& effect, int* handle) override;
    int StartEffect(int handle, uint32_t iterations) override;
    int StopEffect(int handle) override;
    void ReleaseEffect(int handle) override;

    // What the device will deliver.
    void Record(uint32_t offset, int32_t value) { records.push_back(tInpRecord{offset, uint32_t(value), 0, 0}); }
    void Key(int code, bool down) { Record(uint32_t(code), down ? 0x80 : 0); }

    const int kind;
    std::deque<tInpRecord> records;
    uint8_t keys[256] = {};
    tInpJoyState joy{};
    int readResult = INP_OK;    // GetRecords, GetKeyState, GetJoyState
    int pollResult = INP_OK;
    int acquireResult = INP_OK;
    int coopResult = INP_OK;
    int granularityResult = INP_OK;
    int granularity = INP_WHEEL_NOTCH;
    int caps = INP_CAPS_ATTACHED;
    int axisCount = INP_JOY_AXES;
    int createLimit = 1 << 30; // effects created before CreateEffect fails

    // What the engine did.
    int acquires = 0;
    int coopFlags = 0;
    int bufferSize = 0;
    int gain = -1;
    std::vector<std::pair<int, int>> ranges; // per axis
    std::vector<tInpEffect> effects;         // created, by handle
    std::vector<std::pair<int, uint32_t>> started;
    std::vector<int> stopped, released;
    std::vector<int>* releasedLog = nullptr; // also kept where the test can read it after the device is gone
};

class cFakeInpSystem : public cInpSystem {
public:
    struct tController {
        std::string name;
        bool opens = true; // CreateDevice gives a device
        int caps = INP_CAPS_ATTACHED;
        int coopResult = INP_OK;
    };

    cInpDevice* CreateDevice(int kind, int controller) override;
    int EnumControllers(int (*callback)(int controller, const char* name, void* user), void* user) override;

    // Makes InpCreateSystem hand out this system once (the input object then owns it); null makes it fail.
    static void Install(cFakeInpSystem* system);
    static void Uninstall();

    bool mouseOpens = true, keyboardOpens = true;
    int mouseCoopResult = INP_OK;
    std::vector<tController> controllers;
    // The devices made, for the test to feed; owned by the input object.
    cFakeInpDevice* mouse = nullptr;
    cFakeInpDevice* keyboard = nullptr;
    cFakeInpDevice* joystick = nullptr;
};

class cInput;

// Gives the input object a mouse read through a device of the tests' own; the device (the input owns both).
cFakeInpDevice* AddFakeMouse(cInput* input);
// While it lives, a mouse count moves the cursor a pixel (the mouse speed that scales counts by 1).
struct tPixelMouse {
    tPixelMouse();
    ~tPixelMouse();
    float saved;
};
// A read of the input object set by hand: the cursor at (x, y) and the first mouse button down or up, its change
// (if it changes) made there.
void HandRead(cInput* input, int32_t x, int32_t y, bool down);
// One read of g_input in which the device is lost, as when another window takes it; it reads again after.
void ReadLost(cFakeInpDevice* device);
