#include "Support/XDisplay.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A connected stream socket to display number n on host (empty or "unix": the local socket), or -1.
int Connect(const std::string& host, int n)
{
    if (host.empty() || host == "unix") {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "/tmp/.X11-unix/X%d", n);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return fd;
        // The abstract name servers also listen on.
        std::memmove(a.sun_path + 1, a.sun_path, sizeof a.sun_path - 1);
        a.sun_path[0] = 0;
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(a.sun_path + 1));
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), length) == 0)
            return fd;
        close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + n).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

}  // namespace

bool XDisplayAnswers()
{
    // [host]:number[.screen]
    const char* name = std::getenv("DISPLAY");
    const char* colon = name ? std::strrchr(name, ':') : nullptr;
    if (!colon || colon[1] < '0' || colon[1] > '9')
        return false;
    const int n = std::atoi(colon + 1);
    const std::string host(name, colon);
    // A server resets when its last client leaves and drops connections meanwhile: a few tries.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt)
            usleep(50000);
        const int fd = Connect(host, n);
        if (fd < 0)
            return false;
        // The connection setup without authorisation: a server answers it, whether it accepts or not.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        bool answered = false;
        if (write(fd, setup, sizeof setup) == static_cast<ssize_t>(sizeof setup)) {
            pollfd p{fd, POLLIN, 0};
            unsigned char status = 0;
            answered = poll(&p, 1, 5000) == 1 && read(fd, &status, 1) == 1;
        }
        close(fd);
        if (answered)
            return true;
    }
    return false;
}
