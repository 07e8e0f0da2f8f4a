/*
 * Fake devices deliver whatever records, key state and joystick state the test has queued. Their
 * three reads fail together through readResult, and each device logs what the engine asked of it.
 * A cFakeInpSystem reaches the engine through a one-shot factory: Install stores it, the first
 * factory call takes it and empties the slot, and CreateDevice builds devices from the system's
 * switches. The system keeps a raw pointer to the last device made of each kind. The free helpers
 * drive a cInput directly, or through g_input.
 */
#include "Support/FakeInput.h"

#include "Input/Input.h"
#include "Input/InputNatives.h"

#include <algorithm>
#include <cstring>

cFakeInpDevice::cFakeInpDevice(int kind) : kind(kind)
{
    // Every hat starts centred rather than at the zero that the value-initialised joy state holds.
    for (uint32_t& p : joy.povs)
        p = INP_POV_CENTRED;
}

int cFakeInpDevice::SetCooperativeLevel(tWndHandle, int flags)
{
    coopFlags = flags;
    return coopResult;
}

int cFakeInpDevice::SetBufferSize(int records)
{
    bufferSize = records;
    return INP_OK;
}

int cFakeInpDevice::Acquire()
{
    ++acquires;
    return acquireResult;
}

int cFakeInpDevice::Unacquire()
{
    return INP_OK;
}

int cFakeInpDevice::GetRecords(tInpRecord* out, int* count)
{
    // A failed read reports no records and leaves the queue whole, so the same records arrive on
    // the next good read.
    if (readResult != INP_OK) {
        *count = 0;
        return readResult;
    }
    // At most *count records leave the queue, oldest first. With 5 queued and room for 3, 3 are
    // copied and 2 stay for the next read.
    int n = std::min(*count, int(records.size()));
    for (int i = 0; i < n; ++i) {
        out[i] = records.front();
        records.pop_front();
    }
    *count = n;
    return INP_OK;
}

int cFakeInpDevice::GetKeyState(uint8_t* out)
{
    // On failure the caller's buffer is left as it was.
    if (readResult == INP_OK)
        std::memcpy(out, keys, sizeof keys);
    return readResult;
}

int cFakeInpDevice::Poll()
{
    return pollResult;
}

int cFakeInpDevice::GetJoyState(tInpJoyState* state)
{
    if (readResult == INP_OK)
        *state = joy;
    return readResult;
}

// The granularity is written even when granularityResult reports a failure.
int cFakeInpDevice::GetWheelGranularity(int* g)
{
    *g = granularity;
    return granularityResult;
}

int cFakeInpDevice::GetCaps(int* flags)
{
    *flags = caps;
    return INP_OK;
}

int cFakeInpDevice::EnumAxes(int (*callback)(int, void*), void* user)
{
    // Enumeration stops as soon as the callback returns 0; EnumControllers follows the same rule.
    for (int a = 0; a < axisCount; ++a)
        if (!callback(a, user))
            break;
    return INP_OK;
}

int cFakeInpDevice::SetAxisRange(int axis, int min, int max)
{
    // The table grows so that the axis fits. Axes between the old end and this one are filled with
    // {0, 0}.
    if (int(ranges.size()) <= axis)
        ranges.resize(size_t(axis) + 1);
    ranges[size_t(axis)] = {min, max};
    return INP_OK;
}

int cFakeInpDevice::SetGain(int g)
{
    gain = g;
    return INP_OK;
}

int cFakeInpDevice::CreateEffect(const tInpEffect& effect, int* handle)
{
    // Handles are indices into effects, 0, 1, 2 in order of creation. With createLimit 2, the
    // third call fails and leaves *handle unwritten.
    if (int(effects.size()) >= createLimit)
        return INP_FAILED;
    effects.push_back(effect);
    *handle = int(effects.size()) - 1;
    return INP_OK;
}

int cFakeInpDevice::StartEffect(int handle, uint32_t iterations)
{
    started.push_back({handle, iterations});
    return INP_OK;
}

int cFakeInpDevice::StopEffect(int handle)
{
    stopped.push_back(handle);
    return INP_OK;
}

void cFakeInpDevice::ReleaseEffect(int handle)
{
    released.push_back(handle);
    // The test can still read releasedLog after the device has been deleted.
    if (releasedLog)
        releasedLog->push_back(handle);
}

namespace {
cFakeInpSystem* s_next = nullptr;
// Hands out the installed system once; any later call returns null until Install runs again.
cInpSystem* Take()
{
    cInpSystem* s = s_next;
    s_next = nullptr;
    return s;
}
} // namespace

void cFakeInpSystem::Install(cFakeInpSystem* system)
{
    s_next = system;
    InpSetFactory(&Take);
}

void cFakeInpSystem::Uninstall()
{
    // Deletes a system that was installed but never taken. Once it has been taken, s_next is null,
    // so this deletes nothing.
    delete s_next;
    s_next = nullptr;
    InpSetFactory(nullptr);
}

cInpDevice* cFakeInpSystem::CreateDevice(int kind, int controller)
{
    switch (kind) {
    case INP_KIND_MOUSE:
        if (!mouseOpens)
            return nullptr;
        // Each new device replaces the stored pointer, so only the latest mouse stays reachable
        // from the system.
        mouse = new cFakeInpDevice(kind);
        mouse->coopResult = mouseCoopResult;
        return mouse;
    case INP_KIND_KEYBOARD:
        return keyboardOpens ? (keyboard = new cFakeInpDevice(kind)) : nullptr;
    case INP_KIND_JOYSTICK: {
        // An index outside the controller table, or a controller marked as not opening, gives no
        // device.
        if (controller < 0 || controller >= int(controllers.size()) || !controllers[size_t(controller)].opens)
            return nullptr;
        joystick = new cFakeInpDevice(kind);
        joystick->caps = controllers[size_t(controller)].caps;
        joystick->coopResult = controllers[size_t(controller)].coopResult;
        return joystick;
    }
    default:
        return nullptr;
    }
}

int cFakeInpSystem::EnumControllers(int (*callback)(int, const char*, void*), void* user)
{
    for (size_t i = 0; i < controllers.size(); ++i)
        if (!callback(int(i), controllers[i].name.c_str(), user))
            break;
    return INP_OK;
}

// saved is set from mouseSpd before the value is replaced, so the destructor puts back what was
// there before.
tPixelMouse::tPixelMouse() : saved(mouseSpd)
{
    mouseSpd = 0.075f;
}

tPixelMouse::~tPixelMouse()
{
    mouseSpd = saved;
}

void HandRead(cInput* input, int32_t x, int32_t y, bool down)
{
    input->cursor[0] = x, input->cursor[1] = y;
    input->BeginRead();
    // A pressed button is 0x80, the same value that Key queues for a key going down.
    input->buttons[INPUT_MOUSE_BUTTON0] = down ? 0x80 : 0;
    input->mouseAt[0][0] = x, input->mouseAt[0][1] = y;
}

cFakeInpDevice* AddFakeMouse(cInput* input)
{
    // The device is wrapped in a cInputMouse and handed to the input through AddDevice. The
    // returned pointer is only for the test to queue records on.
    auto* device = new cFakeInpDevice(INP_KIND_MOUSE);
    auto* mouse = new cInputMouse;
    mouse->device = device;
    input->AddDevice(mouse);
    return device;
}

void ReadLost(cFakeInpDevice* device)
{
    // The device is lost for exactly one Update. It is restored afterwards so that the next Update
    // reads normally.
    device->readResult = INP_INPUTLOST;
    g_input->Update();
    device->readResult = INP_OK;
}
