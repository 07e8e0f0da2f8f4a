#include "Support/PrivateDisplay.h"

#include <cstdlib>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

cPrivateDisplay::cPrivateDisplay(const char* screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its number once it is up; the pipe stays open while it runs.
    readEnd = fds[0];
    std::string number;
    char c = 0;
    while (pid > 0 && number.size() < 8 && read(readEnd, &c, 1) == 1 && c != '\n')
        number += c;
    if (!number.empty()) {
        const char* old = std::getenv("DISPLAY");
        saved = old ? old : "";
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
    }
}

cPrivateDisplay::~cPrivateDisplay()
{
    if (!display.empty())
        setenv("DISPLAY", saved.c_str(), 1);
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (readEnd >= 0)
        close(readEnd);
}
