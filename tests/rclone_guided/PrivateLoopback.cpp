/*
 * Moves the process into a new network namespace and brings its loopback interface up, once, while
 * static objects are initialised. The two functions at the end only read the stored result, so a
 * failure is kept as text for the tests instead of ending the program.
 */
#include "PrivateLoopback.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mt::test {

namespace {

struct LoopbackState {
    bool entered = false;
    std::string failure;
};

LoopbackState enter()
{
    LoopbackState state;
    // A new network namespace starts with lo down, hence the ioctl calls below.
    if (::unshare(CLONE_NEWNET) != 0) {
        state.failure = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return state;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        state.failure = std::string("socket: ") + std::strerror(errno);
        return state;
    }
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        state.failure = std::string("SIOCGIFFLAGS lo: ") + std::strerror(errno);
    } else {
        // Adds to the flags just read; SIOCSIFFLAGS replaces the whole set.
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            state.failure = std::string("SIOCSIFFLAGS lo: ") + std::strerror(errno);
        else
            state.entered = true;
    }
    ::close(fd);
    return state;
}

// Before main(): the process has one thread, so the whole process moves.
const LoopbackState g_state = enter();

} // namespace

bool inPrivateLoopback()
{
    return g_state.entered;
}

QString privateLoopbackFailure()
{
    return QString::fromStdString(g_state.failure);
}

} // namespace mt::test
