// The in-game console: a panel over the upper half of the screen with a one-line editor,
// a command history, sixteen output lines and a queue of pending commands. A command is
// script text run by the console's own machine; text that does not compile is taken as
// the name of an exported global variable, whose value is shown.
#pragma once
#include <cstdint>

class cFont;
class cVMachine;

class cConsole {
public:
    enum {
        TEXT_SIZE = 81,  // 80 characters and the NUL
        HISTORY_SIZE = 128,
        PENDING_SIZE = 32,
        LINE_COUNT = 16,
        EDIT_LIMIT = 76  // the editor takes no character beyond this length
    };
    enum { COLOUR_RED = 1, COLOUR_GREEN = 2 };

    cConsole();
    virtual ~cConsole();
    cConsole(const cConsole&) = delete;
    cConsole& operator=(const cConsole&) = delete;

    virtual void Draw();
    // Opens or closes the panel at once, then runs every pending command, oldest first.
    virtual void Update(float frameTime = 0.0f);
    virtual void Execute(const char* text, int record);
    virtual void AddConsoleString(int colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void AddConsoleString(const char* text, int colour);
    virtual void ConsoleEnqueue(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Queues a command; a full queue drops it silently. Record 0 keeps it out of the history.
    virtual void PostCommand(const char* text, int record);
    virtual void Toggle();
    // The line editor: takes the keys the keyboard has queued.
    virtual void ProcessInput();

    char history[HISTORY_SIZE][TEXT_SIZE];
    char pending[PENDING_SIZE][TEXT_SIZE];
    int32_t pendingNoHistory[PENDING_SIZE];
    char lines[LINE_COUNT][TEXT_SIZE];
    int32_t lineColour[LINE_COUNT];
    char editLine[TEXT_SIZE];
    int32_t lineHead;
    int32_t historyHead;
    int32_t pendingRead;
    int32_t pendingWrite;
    int32_t historyBrowse;
    int32_t cursor;
    int32_t open;
    float height;
    float targetHeight;
    int32_t shader;
    cFont* font;
    cVMachine* vm;

private:
    void HandleKey(int scanCode, int shifted);
};

extern cConsole* g_console;

// Deletes the console.
void DoneConsole();

// The character a scan code gives on the keyboard, 0 for none.
char ScanCodeToChar(int scanCode, int shifted);
