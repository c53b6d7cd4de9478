/*
 * Implements Own_Net_Namespace. The constructor keeps a descriptor for the thread's current
 * network namespace, unshares into a fresh one, and brings its loopback up through the
 * interface-flag ioctls; any failure text goes to why_. The destructor rejoins the saved
 * namespace.
 */
#include "NetNamespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

Own_Net_Namespace::Own_Net_Namespace()
{
    // Opened for this thread, because unshare below changes only the calling thread's namespace.
    home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0) {
        why_ = std::string("cannot open the current network namespace: ") + std::strerror(errno);
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        why_ = std::string("cannot create a network namespace: ") + std::strerror(errno);
        return;
    }
    // Set before the loopback step; a loopback failure turns it back to false, while the thread
    // stays in the new namespace.
    ok_ = true;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0 ||
        (ifr.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &ifr)) != 0) {
        ok_ = false;
        why_ = std::string("cannot bring up the namespace's loopback: ") + std::strerror(errno);
    }
    if (s >= 0)
        ::close(s);
}

Own_Net_Namespace::~Own_Net_Namespace()
{
    if (home_ >= 0) {
        ::setns(home_, CLONE_NEWNET);
        ::close(home_);
    }
}

bool Own_Net_Namespace::Set(const std::string &name, const std::string &value)
{
    std::ofstream out("/proc/sys/net/" + name);
    out << value << "\n";
    out.close();
    // The stream state after close covers a failed open, a failed write and a failed flush.
    return static_cast<bool>(out);
}
