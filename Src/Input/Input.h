// The input system: its devices in one list. The mouse comes first and the keyboard
// second when both start; a device that fails to start is left out, so users find a
// device by its kind, never by its place in the list.
#pragma once
#include "Input/KeyQueue.h"

#include <cstdint>
#include <vector>

enum eInputKind { INPUT_MOUSE = 0, INPUT_KEYBOARD = 1, INPUT_JOYSTICK = 2 };

class cInputDevice {
public:
    explicit cInputDevice(int kind) : kind(kind) {}
    virtual ~cInputDevice() {}
    cInputDevice(const cInputDevice&) = delete;
    cInputDevice& operator=(const cInputDevice&) = delete;

    // Starts the device for the window; 0 when it cannot be used.
    virtual int Init(void* window) { return 1; }
    virtual void Update() {}
    virtual const char* Name() const = 0;

    const int kind;
};

class cInputMouse : public cInputDevice {
public:
    cInputMouse() : cInputDevice(INPUT_MOUSE) {}
    const char* Name() const override { return "mouse"; }
};

class cInputKeyboard : public cInputDevice {
public:
    enum { KEY_COUNT = 256 };

    cInputKeyboard();
    const char* Name() const override { return "keyboard"; }

    // What the platform reports of one key; a release is queued for the console.
    void KeyDown(uint8_t scanCode);
    void KeyUp(uint8_t scanCode);
    int IsDown(uint8_t scanCode) const { return state[scanCode] != 0; }

    cKeyQueue released;

private:
    uint8_t state[KEY_COUNT];
};

class cInput {
public:
    cInput() {}
    virtual ~cInput();
    cInput(const cInput&) = delete;
    cInput& operator=(const cInput&) = delete;

    // Adds the mouse and the keyboard, and the joysticks when they are wanted;
    // 1 when the input system exists.
    virtual int Init(void* instance, void* window);
    // Starts the device and takes it into the list; a device that does not start is
    // logged and deleted. 1 when it was added.
    int AddDevice(cInputDevice* device, void* window);
    // The first device of the kind, or null.
    cInputDevice* FindDevice(int kind) const;
    cInputKeyboard* Keyboard() const { return static_cast<cInputKeyboard*>(FindDevice(INPUT_KEYBOARD)); }
    int DeviceCount() const { return int(devices.size()); }
    cInputDevice* GetDevice(int i) const { return i >= 0 && i < DeviceCount() ? devices[i] : nullptr; }

private:
    std::vector<cInputDevice*> devices;
};

extern cInput* g_input;

// Configuration variables: joystick and force feedback wanted.
extern int useJoystick, useForceFB;

// Deletes g_input.
void DoneInput();
