// game: the game program. Runs with build/Bin as its working folder and reads "..\Data".
#include "GameMain.h"

int main()
{
    return GameMain(nullptr);
}
