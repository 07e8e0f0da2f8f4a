// game: the game program. Runs with build/Bin as its working folder and reads "..\Data".
// "-windowed" opens a window whatever mode the setup tool saved.
#include "GameMain.h"

#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-windowed") == 0)
            g_startWindowed = 1;
    return GameMain(nullptr);
}
