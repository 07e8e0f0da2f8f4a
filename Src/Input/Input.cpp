#include "Input/Input.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/NotThereYet.h"

#include <cstring>

cInput* g_input = nullptr;
int useJoystick = 1;
int useForceFB = 1;

cInputKeyboard::cInputKeyboard() : cInputDevice(INPUT_KEYBOARD)
{
    std::memset(state, 0, sizeof state);
}

void cInputKeyboard::KeyDown(uint8_t scanCode)
{
    state[scanCode] = 1;
}

void cInputKeyboard::KeyUp(uint8_t scanCode)
{
    state[scanCode] = 0;
    released.Push(scanCode);
}

cInput::~cInput()
{
    TRACE_BEGIN("cInput::~cInput");
    for (cInputDevice* d : devices)
        delete d;
    TRACE_END;
}

int cInput::Init(void* instance, void* window)
{
    TRACE_BEGIN("cInput::Init");
    AddDevice(new cInputMouse, window);
    AddDevice(new cInputKeyboard, window);
    if (useJoystick)
        NotThereYet(LOG_INPUT, "cInput::Init (joysticks)");
    return 1;
    TRACE_END;
}

int cInput::AddDevice(cInputDevice* device, void* window)
{
    TRACE_BEGIN("cInput::AddDevice");
    if (!device)
        return 0;
    if (!device->Init(window)) {
        g_log.Print(LOG_INPUT, "Could not initialize the %s device !\n", device->Name());
        delete device;
        return 0;
    }
    devices.push_back(device);
    return 1;
    TRACE_END;
}

cInputDevice* cInput::FindDevice(int kind) const
{
    for (cInputDevice* d : devices)
        if (d->kind == kind)
            return d;
    return nullptr;
}

void DoneInput()
{
    TRACE_BEGIN("DoneInput");
    delete g_input;
    g_input = nullptr;
    TRACE_END;
}
