/*
 * Implements the in-game console. Keys become characters and edits of one line; Enter echoes the
 * line and posts it to a ring of pending commands, which Update drains through Execute. Execute
 * records the text in the history ring and runs it on the console's own machine. Failing that, it
 * prints the value of the exported variable of that name. Output goes to a sixteen-line ring that
 * Draw paints above the prompt.
 */
#include "Engine/Console.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Input/Input.h"
#include "Interface/Menu.h"
#include "Render/Font.h"
#include "Render/Render.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/Export.h"
#include "Script/Runtime/VMachine.h"
#include "Script/ScriptTypes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

cConsole* g_console = nullptr;

namespace {

// Menu elements post their commands here; they run in a later frame.
void PostMenuCommand(const char* text)
{
    if (g_console)
        g_console->PostCommand(text, 0);
}
// Runs during this file's static initialisation: the comma expression stores the hook and yields
// true, so linking this file is enough to route menu commands into the console queue.
[[maybe_unused]] const bool s_menuHooked = (g_menuHooks.postCommand = &PostMenuCommand, true);

enum {
    KEY_ESCAPE = 1,
    KEY_BACKSPACE = 14,
    KEY_TAB = 15,
    KEY_ENTER = 28,
    KEY_CONSOLE = 0x29, // the key left of 1
    KEY_HOME = 199,
    KEY_UP = 200,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DOWN = 208,
    KEY_DELETE = 211
};

const uint32_t COLOUR_WHITE_ARGB = 0xFFFFFFFF;
const uint32_t COLOUR_RED_ARGB = 0xFFFF0000;
const uint32_t COLOUR_GREEN_ARGB = 0xFF00FF00;
const uint32_t COLOUR_PROMPT_ARGB = 0xFF00FFFF;

// Copies at most 80 characters and the NUL.
void CopyText(char* to, const char* text)
{
    // snprintf always terminates, so an 81-byte buffer gets at most 80 characters; longer text is
    // cut and null becomes an empty string.
    std::snprintf(to, cConsole::TEXT_SIZE, "%s", text ? text : "");
}

// Scan codes of the main block and the number pad, unshifted and shifted.
struct tKeyChar {
    uint8_t code;
    char plain;
    char shifted;
};
const tKeyChar s_keyChars[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},  {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},  {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},  {0x12, 'e', 'E'},
    {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},  {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},  {0x27, ';', ':'},  {0x28, '\'', '"'},
    {0x29, '`', '~'},  {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x37, '*', '*'},  {0x39, ' ', ' '},  {0x47, '7', '7'},
    {0x48, '8', '8'},  {0x49, '9', '9'},  {0x4A, '-', '-'},  {0x4B, '4', '4'},  {0x4C, '5', '5'},
    {0x4D, '6', '6'},  {0x4E, '+', '+'},  {0x4F, '1', '1'},  {0x50, '2', '2'},  {0x51, '3', '3'},
    {0x52, '0', '0'},  {0x53, '.', '.'},  {0xB5, '/', '/'},
};

}  // namespace

char ScanCodeToChar(int scanCode, int shifted)
{
    for (const tKeyChar& k : s_keyChars)
        if (k.code == scanCode)
            return shifted ? k.shifted : k.plain;
    return 0;
}

// Every ring starts with empty strings and all indices at 0. targetHeight is half of YRes as read
// here, so a later resolution change does not resize the panel.
cConsole::cConsole()
    : pendingNoHistory{},
      lineColour{},
      lineHead(0),
      historyHead(0),
      pendingRead(0),
      pendingWrite(0),
      historyBrowse(0),
      cursor(0),
      open(0),
      height(0.0f),
      targetHeight(YRes * 0.5f),
      shader(0),
      font(nullptr),
      vm(nullptr)
{
    TRACE_BEGIN("cConsole::cConsole");
    for (auto& t : history)
        t[0] = 0;
    for (auto& t : pending)
        t[0] = 0;
    for (auto& t : lines)
        t[0] = 0;
    editLine[0] = 0;
    // Its own machine, not attached to the class manager.
    vm = new cVMachine(128, 128, ".shd", ".shp");
    TRACE_END;
}

cConsole::~cConsole()
{
    TRACE_BEGIN("cConsole::~cConsole");
    delete vm;
    TRACE_END;
}

void DoneConsole()
{
    TRACE_BEGIN("DoneConsole");
    delete g_console;
    // Clearing the pointer makes PostMenuCommand drop later menu commands instead of reaching a
    // deleted console.
    g_console = nullptr;
    TRACE_END;
}

void cConsole::AddConsoleString(int colour, const char* format, ...)
{
    TRACE_BEGIN("cConsole::AddConsoleString");
    // lineHead moves backwards, so the newest line sits at lineHead and older ones at lineHead+1,
    // +2 and so on; the slot taken is the oldest. Example: from lineHead 0 the next line goes to
    // slot 15.
    lineHead = (lineHead + LINE_COUNT - 1) % LINE_COUNT;
    va_list args;
    va_start(args, format);
    std::vsnprintf(lines[lineHead], TEXT_SIZE, format ? format : "", args);
    va_end(args);
    lineColour[lineHead] = colour;
    TRACE_END;
}

void cConsole::AddConsoleString(const char* text, int colour)
{
    TRACE_BEGIN("cConsole::AddConsoleString");
    lineHead = (lineHead + LINE_COUNT - 1) % LINE_COUNT;
    CopyText(lines[lineHead], text);
    lineColour[lineHead] = colour;
    TRACE_END;
}

void cConsole::PostCommand(const char* text, int record)
{
    TRACE_BEGIN("cConsole::PostCommand");
    // The write index also moves backwards. The queue is full when one more step would reach
    // pendingRead, so at most 31 of 32 slots hold commands. Example: from 0/0 a post fills slot 0
    // and moves pendingWrite to 31.
    int next = (pendingWrite + PENDING_SIZE - 1) % PENDING_SIZE;
    if (!text || next == pendingRead)
        return;
    CopyText(pending[pendingWrite], text);
    pendingNoHistory[pendingWrite] = record ? 0 : 1;
    pendingWrite = next;
    TRACE_END;
}

void cConsole::ConsoleEnqueue(const char* format, ...)
{
    TRACE_BEGIN("cConsole::ConsoleEnqueue");
    char text[TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    // Queued as if typed: it goes into the history.
    PostCommand(text, 1);
    TRACE_END;
}

void cConsole::Update(float)
{
    TRACE_BEGIN("cConsole::Update");
    if (open) {
        if (height < targetHeight)
            height = targetHeight;
    } else if (height > 0.0f) {
        height = 0.0f;
    }
    // The text is copied to a local and pendingRead advanced before Execute runs, so the slot is
    // already free and a command posted into it cannot alter the text being run.
    while (pendingRead != pendingWrite) {
        int slot = pendingRead;
        // A command may post further commands: they run in this same loop.
        pendingRead = (pendingRead + PENDING_SIZE - 1) % PENDING_SIZE;
        char text[TEXT_SIZE];
        CopyText(text, pending[slot]);
        Execute(text, pendingNoHistory[slot] ? 0 : 1);
    }
    TRACE_END;
}

void cConsole::Execute(const char* text, int record)
{
    TRACE_BEGIN("cConsole::Execute");
    if (!text)
        return;
    // historyHead advances before the copy, so slot 0 stays empty until the ring wraps; the arrow
    // keys in HandleKey stop at empty slots.
    if (record) {
        historyHead = (historyHead + 1) % HISTORY_SIZE;
        CopyText(history[historyHead], text);
    }
    // The compiler writes two NULs after the text: it gets a copy with room for them.
    size_t length = std::strlen(text);
    std::vector<char> buffer(length + 2, 0);
    std::memcpy(buffer.data(), text, length);
    // A nonzero RunBuffer result ends here; only text the machine rejects is tried as a variable
    // name.
    if (vm && vm->RunBuffer(buffer.data(), int(length + 2)))
        return;
    // The whole text must be the variable's exported name. TYPE_BOOL is read as a 32-bit int and
    // any nonzero value reports TRUE.
    cExportKey* key = cClassManager::GetVarKey(text);
    if (!key || !key->address) {
        AddConsoleString("Command not found !", COLOUR_RED);
        return;
    }
    switch (key->type) {
    case TYPE_BOOL:
        AddConsoleString(COLOUR_GREEN, "%s = %s", text, *static_cast<int32_t*>(key->address) ? "TRUE" : "FALSE");
        break;
    case TYPE_FLOAT:
        AddConsoleString(COLOUR_GREEN, "%s = %f", text, double(*static_cast<float*>(key->address)));
        break;
    case TYPE_INT:
        AddConsoleString(COLOUR_GREEN, "%s = %d", text, *static_cast<int32_t*>(key->address));
        break;
    default:
        AddConsoleString(COLOUR_RED, "Unable to report: %s", text);
        break;
    }
    TRACE_END;
}

void cConsole::Toggle()
{
    TRACE_BEGIN("cConsole::Toggle");
    // Opening empties the keyboard queue so keys pressed before the console opened are not typed
    // into the line.
    open = !open;
    if (open)
        if (cInputKeyboard* keyboard = g_input ? g_input->Keyboard() : nullptr)
            keyboard->scanCodes->Clear();
    TRACE_END;
}

void cConsole::ProcessInput()
{
    TRACE_BEGIN("cConsole::ProcessInput");
    // The keyboard is found by its kind: when the mouse failed to start it is not second.
    cInputKeyboard* keyboard = g_input ? g_input->Keyboard() : nullptr;
    if (!keyboard)
        return;
    cKeyQueue& queue = *keyboard->scanCodes;
    int shifted = 0;
    for (int code = queue.Peek(&shifted); code >= 0; code = queue.Peek(&shifted)) {
        // A tap of the console key is queued while the key still reads down for its frame; its release
        // closes the console at the next, so it and what follows wait in the ring for that.
        if (code == KEY_CONSOLE && keyboard->IsDown(code))
            break;
        queue.Pop();
        HandleKey(code, shifted);
    }
    TRACE_END;
}

void cConsole::HandleKey(int code, int shifted)
{
    int len = int(std::strlen(editLine));
    switch (code) {
    case KEY_ESCAPE:
        historyBrowse = historyHead;
        cursor = 0;
        editLine[0] = 0;
        break;
    case KEY_BACKSPACE:
        if (cursor > 0) {
            std::memmove(editLine + cursor - 1, editLine + cursor, size_t(len - cursor + 1));
            --cursor;
        }
        break;
    case KEY_TAB:
        break;
    case KEY_ENTER:
        // The line is echoed with colour 0 (white) and posted with record 1 so it enters the
        // history when it runs; browsing restarts from the newest entry.
        cursor = 0;
        AddConsoleString(editLine, 0);
        PostCommand(editLine, 1);
        historyBrowse = historyHead;
        editLine[0] = 0;
        break;
    case KEY_HOME:
        cursor = 0;
        break;
    case KEY_END:
        cursor = len;
        break;
    case KEY_LEFT:
        if (cursor > 0)
            --cursor;
        break;
    case KEY_RIGHT:
        if (cursor < EDIT_LIMIT && cursor < len)
            ++cursor;
        break;
    case KEY_DELETE:
        if (cursor < len)
            std::memmove(editLine + cursor, editLine + cursor + 1, size_t(len - cursor));
        break;
    case KEY_UP: {
        // Up shows the slot after historyBrowse and moves there only if the slot after that holds
        // text; Down shows historyBrowse's slot and steps back when the older one holds text.
        // Example: 'a' in slot 1, 'b' in slot 2, historyBrowse 2: Down gives 'b' then 'a', then Up
        // gives 'b'.
        int i = (historyBrowse + 1) % HISTORY_SIZE;
        if (!history[i][0])
            break;
        CopyText(editLine, history[i]);
        if (history[(i + 1) % HISTORY_SIZE][0])
            historyBrowse = i;
        cursor = int(std::strlen(editLine));
        break;
    }
    case KEY_DOWN: {
        if (!history[historyBrowse][0])
            break;
        CopyText(editLine, history[historyBrowse]);
        int older = (historyBrowse + HISTORY_SIZE - 1) % HISTORY_SIZE;
        if (history[older][0])
            historyBrowse = older;
        cursor = int(std::strlen(editLine));
        break;
    }
    default: {
        // Inserting only while the text is shorter than EDIT_LIMIT keeps the line at 76 characters
        // at most. Codes without a character give 0, which the range check rejects.
        if (len >= EDIT_LIMIT)
            break;
        char c = ScanCodeToChar(code, shifted);
        if (c < 17 || c > 126)
            break;
        if (cursor > len)
            cursor = len;
        std::memmove(editLine + cursor + 1, editLine + cursor, size_t(len - cursor + 1));
        editLine[cursor++] = c;
        break;
    }
    }
}

void cConsole::Draw()
{
    TRACE_BEGIN("cConsole::Draw");
    if (height <= 0.1f || !g_render)
        return;
    // The 2D batch is flushed before switching to the console's shader and again before switching
    // back, so earlier and later 2D draws keep their own shader.
    int previous = g_render->shader2D;
    if (g_render->shader2D != shader) {
        g_render->Flush2D();
        g_render->shader2D = shader;
    }
    const float w = float(XRes);
    const float h = height;
    g_render->DrawTriangle2D({0, 0}, {0, 0}, {w, 0}, {1, 0}, {0, h}, {0, 1}, COLOUR_WHITE_ARGB, 1.0f);
    g_render->DrawTriangle2D({0, h}, {0, 1}, {w, 0}, {1, 0}, {w, h}, {1, 1}, COLOUR_WHITE_ARGB, 1.0f);
    // Without a font there is only the panel.
    if (font) {
        // Output starts two font heights above the panel bottom, leaving the last row for the
        // prompt, and climbs from the newest line. It stops at the first empty slot or above the
        // top.
        float y = h - 2.0f * font->height;
        for (int k = 0; k < LINE_COUNT && y >= 0.0f; ++k) {
            int slot = (lineHead + k) % LINE_COUNT;
            if (!lines[slot][0])
                break;
            // Green is tested first, so a line carrying both flags (3) draws green; any other
            // value draws white.
            uint32_t colour = (lineColour[slot] & COLOUR_GREEN) ? COLOUR_GREEN_ARGB
                              : (lineColour[slot] & COLOUR_RED) ? COLOUR_RED_ARGB
                                                                : COLOUR_WHITE_ARGB;
            font->DrawString(2, int(y), lines[slot], colour, 1.0f);
            y -= font->height;
        }
        int promptY = int(h - font->height);
        font->DrawString(2, promptY, ">", COLOUR_PROMPT_ARGB, 1.0f);
        if (editLine[0])
            font->DrawString(font->cellWidth + 2, promptY, editLine, COLOUR_WHITE_ARGB, 1.0f);
        // The underscore sits one cell right of the cursor index to clear the '>' prompt: cursor 0
        // with a cellWidth of 8 draws it at x 10.
        font->DrawString((cursor + 1) * font->cellWidth + 2, promptY, "_", COLOUR_PROMPT_ARGB, 1.0f);
    }
    if (g_render->shader2D != previous) {
        g_render->Flush2D();
        g_render->shader2D = previous;
    }
    TRACE_END;
}
