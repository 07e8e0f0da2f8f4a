// setup: the hardware setup tool. One modal dialog; the program ends when it closes.
#include "SetupDialog.h"

#include <cstdio>

int main()
{
    if (!DlgInit()) {
        std::fprintf(stderr, "setup: no display to show the dialog on\n");
        return 1;
    }
    cSetupDialog dialog;
    // A fatal engine failure has already named its chain in the log.
    try {
        DlgRunModal(g_setupTemplate, dialog);
    } catch (...) {
        return 1;
    }
    return 0;
}
