#include "Input/Input.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Input/FFEFile.h"
#include "Input/InputNatives.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

cInput* g_input = nullptr;
int useJoystick = 1;
int useForceFB = 1;

namespace {
int s_useJoystick = 1, s_useForceFB = 1;
const int s_xRes = 640, s_yRes = 480;

float Clamp1(float v)
{
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The log line of a failed acquire of the mouse or the keyboard; other failures say nothing.
void LogAquireFailure(const char* device, int result)
{
    const char* what = result == INP_OTHERAPPHASPRIO  ? "Other aplication has the IO device"
                       : result == INP_NOTINITIALIZED ? "Not Initialized"
                       : result == INP_INVALIDPARAM   ? "Invalid param"
                                                      : nullptr;
    if (what)
        g_log.Print(LOG_INPUT, "%s: %s\n", device, what);
}
// Creates the system mouse or keyboard for the device with its cooperative level and buffer; 0 after the
// failing step's message.
int OpenBuffered(cInputDevice& d, cInpSystem* system, tWndHandle window, int coop, int buffer)
{
    const char* name = d.Kind() == INPUT_MOUSE ? "mouse" : "keyboard";
    d.device = system ? system->CreateDevice(d.Kind(), 0) : nullptr;
    if (!d.device) {
        g_log.Print(LOG_INPUT, "ERROR Creating %s input object\n", name);
        return 0;
    }
    if (d.device->SetCooperativeLevel(window, coop) != INP_OK) {
        g_log.Print(LOG_INPUT, "ERROR Setting %s cooperative level\n", name);
        return 0;
    }
    if (d.device->SetBufferSize(buffer) != INP_OK) {
        g_log.Print(LOG_INPUT, "ERROR Setting %s property\n", name);
        return 0;
    }
    return 1;
}
} // namespace

tInputConfig g_inputConfig = {&s_useJoystick, &s_useForceFB, &s_xRes, &s_yRes};

cInputDevice::~cInputDevice()
{
    if (device) {
        device->Unacquire();
        delete device;
    }
}

int cInputDevice::ReadRecords(tInpRecord* records, int* count, const char* failure)
{
    int r = device->GetRecords(records, count);
    if (Lost(r))
        return -1;
    if (r != INP_OK) {
        g_log.Print(LOG_INPUT, "%s", failure);
        return 0;
    }
    return 1;
}

bool cInputDevice::Lost(int result)
{
    if (result != INP_INPUTLOST && result != INP_NOTACQUIRED)
        return false;
    LetGo();
    Aquire();
    return true;
}

// --- mouse ---

int cInputMouse::Init(tWndHandle window, cInpSystem* system)
{
    TRACE_BEGIN("cInputMouse::Init");
    if (!OpenBuffered(*this, system, window, INP_EXCLUSIVE | INP_FOREGROUND, BUFFER))
        return 0;
    int granularity = 0;
    if (device->GetWheelGranularity(&granularity) != INP_OK)
        g_log.Print(LOG_INPUT, "ERROR Geting mouse Z granularity\n");
    else if (granularity > 0) // a zero would divide every wheel reading by nothing
        wheelGranularity = granularity;
    g_log.Print(LOG_INPUT, "Mouse Z Granularity: %d\n", wheelGranularity);
    if (!Aquire())
        g_log.Print(LOG_INPUT, "ERROR Aquiring mouse\n");
    return 1;
    TRACE_END;
}

int cInputMouse::Aquire()
{
    if (!device)
        return 0;
    int r = device->Acquire();
    if (r != INP_OK)
        LogAquireFailure("MOUSE", r);
    return r == INP_OK;
}

void cInputMouse::LetGo()
{
    clicks.LetGo(buttons + INPUT_MOUSE_BUTTON0, letGo ? letGo + INPUT_MOUSE_BUTTON0 : nullptr);
    for (int b = 0; mouseAt && b < 8; ++b)
        mouseAt[b][0] = cursor[0], mouseAt[b][1] = cursor[1];
    // Else the movement read before the loss would turn the ship again when the focus comes back.
    axes[0] = axes[1] = axes[2] = 0.0f;
}

int cInputMouse::ScaleAxis(int raw)
{
    float scaled = float(raw) * (mouseSpd * 4.0f + 0.7f);
    // A wild speed from a script must not make the conversion undefined.
    if (!(std::fabs(scaled) < 1.0e9f))
        return std::isnan(scaled) ? 0 : scaled < 0 ? -1000000000 : 1000000000;
    return int(scaled);
}

int cInputMouse::Update()
{
    TRACE_BEGIN("cInputMouse::Update");
    if (!device)
        return 0;
    uint8_t* shown = buttons + INPUT_MOUSE_BUTTON0;
    // Clicks read before show first, whether this read succeeds or not, each where it was made.
    clicks.ShowWaiting(shown);
    for (int b = 0; b < 8; ++b) {
        if (!clicks.changed[b])
            continue;
        if (mouseAt)
            mouseAt[b][0] = waitingAt[b][0][0], mouseAt[b][1] = waitingAt[b][0][1];
        std::memmove(waitingAt[b][0], waitingAt[b][1], sizeof waitingAt[b] - sizeof waitingAt[b][0]);
    }
    int count = BUFFER;
    // A lost mouse lets go of its buttons, or a menu slider would go on following the cursor; a failed
    // read keeps its motion.
    if (ReadRecords(data, &count, "ERROR Retriving mouse data\n") <= 0)
        return 0;
    axes[0] = axes[1] = axes[2] = 0.0f;
    int sumX = 0, sumY = 0, sumZ = 0;
    const int xRes = *g_inputConfig.xRes, yRes = *g_inputConfig.yRes;
    for (int i = 0; i < count && i < BUFFER; ++i) {
        const int32_t value = int32_t(data[i].data);
        const uint32_t offset = data[i].offset;
        if (offset == INP_MOUSE_X) {
            int d = ScaleAxis(value + offsetX);
            cursor[0] = ClampInt(cursor[0] + d, 0, xRes);
            sumX += d;
        } else if (offset == INP_MOUSE_Y) {
            int d = ScaleAxis(value + offsetY);
            cursor[1] = ClampInt(cursor[1] + d, 0, yRes);
            sumY += d;
        } else if (offset == INP_MOUSE_Z) {
            int d = ScaleAxis(value / wheelGranularity + offsetZ);
            cursor[2] += d;
            sumZ += d;
        } else if (offset >= INP_MOUSE_BUTTON0 && offset < INP_MOUSE_BUTTON0 + 8) {
            // The cursor stands where the records before this one left it.
            const int b = int(offset - INP_MOUSE_BUTTON0);
            const auto change = clicks.Change(shown, b, (value & 0x80) != 0);
            int32_t* at = change == tButtonChanges<8>::SHOWN  ? (mouseAt ? mouseAt[b] : nullptr)
                          : change == tButtonChanges<8>::WAITS ? waitingAt[b][clicks.pending[b] - 1]
                                                              : nullptr;
            if (at)
                at[0] = cursor[0], at[1] = cursor[1];
        }
    }
    if (count > 0) {
        axes[0] = Clamp1(float(sumX) / sensitivity);
        axes[1] = Clamp1(float(sumY) / sensitivity);
        axes[2] = Clamp1(float(sumZ));
    }
    return 1;
    TRACE_END;
}

// --- keyboard ---

cInputKeyboard::cInputKeyboard() : scanCodes(new cKeyQueue) {}

cInputKeyboard::~cInputKeyboard()
{
    delete scanCodes;
}

int cInputKeyboard::Init(tWndHandle window, cInpSystem* system)
{
    TRACE_BEGIN("cInputKeyboard::Init");
    if (!OpenBuffered(*this, system, window, INP_NONEXCLUSIVE | INP_BACKGROUND, BUFFER))
        return 0;
    if (!Aquire())
        g_log.Print(LOG_INPUT, "ERROR Aquiring keyboard\n");
    return 1;
    TRACE_END;
}

int cInputKeyboard::Aquire()
{
    if (!device)
        return 0;
    int r = device->Acquire();
    if (r != INP_OK)
        LogAquireFailure("KEYBOARD", r);
    return r == INP_OK;
}

int cInputKeyboard::Update()
{
    TRACE_BEGIN("cInputKeyboard::Update");
    if (!device)
        return 0;
    if (readMode == MODE_BUFFERED) {
        // Changes read before show first, one a key, whether this read succeeds or not: a failing
        // keyboard must not hold a tapped key down.
        keys.ShowWaiting(buttons);
        int count = BUFFER;
        if (ReadRecords(data, &count, "ERROR Gathering keyboard data\n") <= 0)
            return 0;
        for (int i = 0; i < count && i < BUFFER; ++i) {
            if (data[i].offset > 255)
                continue;
            const uint8_t code = uint8_t(data[i].offset);
            const bool down = (data[i].data & 0x80) != 0;
            // The shift of a typed key is the one down at its own press, in the records' order.
            const bool shifted = RealDown(SCAN_LSHIFT) || RealDown(SCAN_RSHIFT);
            if (down) {
                if (!RealDown(code))
                    pressShift[code] = shifted ? 2 : 1;
            } else {
                // A release without its press (the key went down before the keyboard was read) takes
                // the shift of its release.
                scanCodes->Push(code, pressShift[code] ? pressShift[code] == 2 : shifted);
                pressShift[code] = 0;
            }
            keys.Change(buttons, code, down);
        }
        return 1;
    }
    if (readMode == MODE_IMMEDIATE) {
        if (Lost(device->GetKeyState(buttons)))
            return 0;
        // The whole state is read: nothing buffered is left to show.
        keys.Forget();
        return 1;
    }
    return 1;
    TRACE_END;
}

// A key held when the keyboard was lost reads up until the keyboard reports it down again: else W would
// hold the throttle open. Its press's shift goes too, so a release read later takes its own.
void cInputKeyboard::LetGo()
{
    keys.LetGo(buttons, letGo);
    std::fill(pressShift, pressShift + 256, uint8_t(0));
}

void cInputKeyboard::SetProperty(int kind, int value)
{
    if (kind == 1)
        readMode = uint8_t(value);
}

// --- joystick ---

int cInputJoystick::Create(int controller, cInpSystem* system)
{
    TRACE_BEGIN("cInputJoystick::Create");
    device = system ? system->CreateDevice(INP_KIND_JOYSTICK, controller) : nullptr;
    return device != nullptr;
    TRACE_END;
}

int cInputJoystick::Init(tWndHandle window, cInpSystem* system)
{
    TRACE_BEGIN("cInputJoystick::Init");
    if (!device)
        return 0;
    if (device->SetCooperativeLevel(window, INP_EXCLUSIVE | INP_FOREGROUND) != INP_OK) {
        g_log.Print(LOG_INPUT, "ERROR Setting joystick cooperative level\n");
        return 0;
    }
    struct tAxes {
        static int Range(int axis, void* user)
        {
            return static_cast<cInpDevice*>(user)->SetAxisRange(axis, -1000, 1000) == INP_OK;
        }
    };
    if (device->EnumAxes(&tAxes::Range, device) != INP_OK)
        return 0;
    // The window may not have the focus yet: the first frame asks again.
    if (!Aquire())
        retryAt = 0;
    return 1;
    TRACE_END;
}

int cInputJoystick::Aquire()
{
    if (!device)
        return 0;
    if (device->Acquire() != INP_OK) {
        retryAt = ClockMilliseconds() + RETRY_MS;
        if (!out)
            g_log.Print(LOG_INPUT, "JOYSTICK: Input lost !\n");
        out = true;
        return 0;
    }
    if (out)
        g_log.Print(LOG_INPUT, "JOYSTICK: Input back !\n");
    out = false;
    return 1;
}

int cInputJoystick::Update()
{
    TRACE_BEGIN("cInputJoystick::Update");
    if (!device || !joyOn)
        return 1;
    // Out, it has nothing to report: asked for again once its time has come (at once after a clock set
    // back), and read in the same frame when it answers.
    if (out) {
        const uint64_t now = ClockMilliseconds();
        const bool due = now >= retryAt || retryAt - now > RETRY_MS;
        if (!due || !Aquire())
            return 1;
    }
    // An unplugged or lost controller reports nothing more: a fire button or a pushed stick held then would
    // go on firing or turning, so it lets go.
    const int polled = device->Poll();
    if (polled != INP_OK) {
        if (!Lost(polled))
            Aquire();
        return 0;
    }
    tInpJoyState s;
    const int read = device->GetJoyState(&s);
    if (read != INP_OK) {
        Lost(read);
        return 0;
    }
    const int32_t raw[8] = {s.axes[0], s.axes[1], s.axes[2], s.axes[3], s.axes[4], s.axes[5], s.sliders[0], s.sliders[1]};
    for (int i = 0; i < 8; ++i) {
        float v = float(raw[i]) * 0.001f;
        if (std::fabs(v) < 0.2f)
            v = 0.0f;
        // The stick's three axes are clamped; rotations and sliders are not.
        axes[3 + i] = i < 3 ? Clamp1(v) : v;
    }
    for (int i = 0; i < 16; ++i)
        buttons[INPUT_JOY_BUTTON0 + i] = (s.buttons[i] & 0x80) ? 0x80 : 0;
    const uint32_t r = s.povs[0];
    uint8_t* hat = buttons + INPUT_HAT_UP;
    enum { UP = 0, LEFT = 1, DOWN = 2, RIGHT = 3 };
    if (r > 36001) {
        std::memset(hat, 0, 4);
    } else {
        // Diagonals and moves set bytes and clear none: a direction stays set until the hat is centred.
        switch (r) {
        case 0: hat[UP] = 0x80; break;
        case 4500: hat[UP] = hat[RIGHT] = 0x80; break;
        case 9000: hat[RIGHT] = 0x80; break;
        case 13500: hat[RIGHT] = hat[DOWN] = 0x80; break;
        case 18000: hat[DOWN] = 0x80; break;
        case 22500: hat[DOWN] = hat[LEFT] = 0x80; break;
        case 27000: hat[LEFT] = 0x80; break;
        case 31500: hat[LEFT] = hat[UP] = 0x80; break;
        default: break;
        }
    }
    return 1;
    TRACE_END;
}

void cInputJoystick::LetGo()
{
    for (int i = INPUT_JOY_BUTTON0; letGo && i < INPUT_BUTTONS; ++i)
        if (buttons[i] & 0x80)
            letGo[i] = 1;
    Release(buttons, axes);
}

void cInputJoystick::Release(uint8_t* buttons, float* axes)
{
    std::memset(axes + 3, 0, sizeof(float) * (INPUT_AXES - 3));
    std::memset(buttons + INPUT_JOY_BUTTON0, 0, INPUT_BUTTONS - INPUT_JOY_BUTTON0);
}

// --- the input object ---

cInput::cInput() : devices(3, 1), ffeNames(4), ffeLists(4, 4), freeIds(4, 4)
{
    std::memset(buttons, 0, sizeof buttons);
    std::memset(cursor, 0, sizeof cursor);
    std::memset(axes, 0, sizeof axes);
    std::memset(letGo, 0, sizeof letGo);
    std::memset(before, 0, sizeof before);
    std::memset(mouseAt, 0, sizeof mouseAt);
}

cInput::~cInput()
{
    TRACE_BEGIN("cInput::~cInput");
    // Effects live on the force-feedback device: they go before the devices do.
    if (ffDevice)
        for (int handle : effectObjects)
            ffDevice->ReleaseEffect(handle);
    effectObjects.clear();
    ffDevice = nullptr;
    for (int i = 0; i < devices.Count(); ++i)
        delete devices[i];
    devices.Clear();
    delete system;
    system = nullptr;
    for (int i = 0; i < ffeLists.Count(); ++i)
        delete ffeLists[i];
    ffeLists.Clear();
    TRACE_END;
}

int cInput::Init(void* instance, void* wnd)
{
    TRACE_BEGIN("cInput::Init");
    window = tWndHandle(reinterpret_cast<uintptr_t>(wnd));
    system = InpCreateSystem();
    if (!system) {
        g_log.Print(LOG_INPUT, "Could not initialize input device !\n");
        return 0;
    }
    cInputMouse* mouse = new cInputMouse;
    if (mouse->Init(window, system)) {
        mouse->sensitivity = 150.0f;
        AddDevice(mouse);
    } else {
        delete mouse;
        g_log.Print(LOG_INPUT, "Could not initialize mouse device !\n");
    }
    cInputKeyboard* keyboard = new cInputKeyboard;
    if (keyboard->Init(window, system)) {
        AddDevice(keyboard);
    } else {
        delete keyboard;
        g_log.Print(LOG_INPUT, "Could not initialize keyboard device !\n");
    }
    if (*g_inputConfig.useJoystick)
        InitControllers();
    return 1;
    TRACE_END;
}

void cInput::InitControllers()
{
    TRACE_BEGIN("cInput::InitControllers");
    *g_inputConfig.useJoystick = 0;
    struct tEnum {
        // Only the first controller that starts is used.
        static int Callback(int controller, const char* name, void* user)
        {
            cInput* input = static_cast<cInput*>(user);
            cInputJoystick* joystick = new cInputJoystick;
            g_log.Print(LOG_INPUT, "Detected game controller :'%s'\n", name);
            if (!joystick->Create(controller, input->system)) {
                delete joystick;
                g_log.Print(LOG_INPUT, "Could not create the joystick device !\n");
                return 1;
            }
            if (!joystick->Init(input->window, input->system)) {
                delete joystick;
                g_log.Print(LOG_INPUT, "Could not initialize the joystick device !\n");
                return 1;
            }
            input->AddDevice(joystick);
            *g_inputConfig.useJoystick = 1;
            joyOn = 1;
            input->SetFFDevice(nullptr);
            if (*g_inputConfig.useForceFB) {
                *g_inputConfig.useForceFB = 0;
                int caps = 0;
                if (joystick->device->GetCaps(&caps) == INP_OK && (caps & INP_CAPS_FORCEFEEDBACK)) {
                    input->SetFFDevice(joystick->device);
                    *g_inputConfig.useForceFB = 1;
                    ffOn = 1;
                }
            }
            return 0;
        }
    };
    if (system)
        system->EnumControllers(&tEnum::Callback, this);
    savedFFOn = ffOn;
    savedUseForceFB = *g_inputConfig.useForceFB;
    TRACE_END;
}

int cInput::AddDevice(cInputDevice* device)
{
    TRACE_BEGIN("cInput::AddDevice");
    device->buttons = buttons;
    device->cursor = cursor;
    device->axes = axes;
    device->letGo = letGo;
    device->mouseAt = mouseAt;
    return devices.Append(device);
    TRACE_END;
}

int cInput::Update()
{
    TRACE_BEGIN("cInput::Update");
    int result = 1;
    BeginRead();
    for (int i = 0; i < devices.Count(); ++i)
        if (!devices[i]->Update())
            result = 0;
    return result;
    TRACE_END;
}

void cInput::BeginRead()
{
    std::memcpy(before, buttons, sizeof before);
    std::memset(letGo, 0, sizeof letGo);
}

bool cInput::MouseChangedAt(int b, int32_t* x, int32_t* y) const
{
    const int i = INPUT_MOUSE_BUTTON0 + b;
    if (b < 0 || b >= 8 || !((buttons[i] ^ before[i]) & 0x80) || letGo[i])
        return false;
    *x = mouseAt[b][0], *y = mouseAt[b][1];
    return true;
}

cInputDevice* cInput::FindDevice(int kind) const
{
    for (int i = 0; i < devices.Count(); ++i)
        if (devices[i]->Kind() == kind)
            return devices[i];
    return nullptr;
}

// --- force feedback ---

void cInput::SetFFDevice(cInpDevice* device)
{
    TRACE_BEGIN("cInput::SetFFDevice");
    ffDevice = device;
    if (ffDevice)
        ffDevice->SetGain(INP_FF_NOMINALMAX);
    TRACE_END;
}

int cInput::LoadFFE(const char* fileName)
{
    TRACE_BEGIN("cInput::LoadFFE");
    if (!ffDevice || !fileName)
        return -1;
    int id = ffeNames.Find(fileName);
    if (id >= 0)
        return id;
    cFFEList* list = new cFFEList;
    loading = list;
    std::vector<tInpEffect> effects;
    if (ReadFFE(fileName, effects))
        for (const tInpEffect& e : effects)
            if (!EnumEffectsInFileProc(e))
                break;
    loading = nullptr;
    if (list->count == 0) {
        // Not remembered: the next call reads the file again.
        delete list;
        return -1;
    }
    id = freeIds.Pop();
    if (id >= 0)
        ffeLists[id] = list;
    else
        id = ffeLists.Append(list);
    list->id = id;
    ffeNames.Add(fileName, id);
    return id;
    TRACE_END;
}

int cInput::EnumEffectsInFileProc(const tInpEffect& effect)
{
    int handle = -1;
    if (ffDevice->CreateEffect(effect, &handle) != INP_OK)
        return 0;
    effectObjects.push_back(handle);
    if (loading->count >= cFFEList::MAX_EFFECTS)
        return 0; // created, kept, never played
    loading->effects[loading->count++] = int(effectObjects.size()) - 1;
    return 1;
}

void cInput::PlayFF(int id, uint32_t iterations)
{
    TRACE_BEGIN("cInput::PlayFF");
    if (!ffOn || !ffDevice)
        return;
    cFFEList* list = ffeLists.Get(id);
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        ffDevice->StartEffect(effectObjects[size_t(list->effects[i])], iterations);
    TRACE_END;
}

void cInput::StopFF(int id)
{
    TRACE_BEGIN("cInput::StopFF");
    cFFEList* list = ffDevice ? ffeLists.Get(id) : nullptr;
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        ffDevice->StopEffect(effectObjects[size_t(list->effects[i])]);
    TRACE_END;
}

void cInput::StopAllFF()
{
    TRACE_BEGIN("cInput::StopAllFF");
    for (int id = 0; id < ffeLists.Count(); ++id)
        StopFF(id);
    TRACE_END;
}

void DoneInput()
{
    TRACE_BEGIN("DoneInput");
    delete g_input;
    g_input = nullptr;
    TRACE_END;
}
