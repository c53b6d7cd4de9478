/*
 * Opens a simulator's pseudo-terminal from the updater's side, raw and non-blocking, and exchanges
 * text with it. Send and Receive both loop under a Deadline, polling for room or for input.
 * Reply_For builds the hexadecimal text of a read reply with its XOR checksum, for tests to
 * compare against.
 */
#include "PtyPeer.h"

#include "Deadline.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

Pty_Peer::Pty_Peer(const std::string &path)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    // Raw mode keeps characters untranslated, so the carriage return that ends a frame arrives as
    // sent.
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
}

Pty_Peer::~Pty_Peer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Pty_Peer::Send(std::string_view text)
{
    std::size_t done = 0;
    Deadline d(std::chrono::seconds(10));
    while (done < text.size() && !d.expired()) {
        ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            // A short or failed write waits up to 10 ms for room before retrying; after 10 seconds
            // the send throws.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    if (done < text.size())
        throw std::runtime_error("pty peer: cannot send");
}

std::string Pty_Peer::Receive(std::size_t count, std::chrono::milliseconds timeout)
{
    std::string got;
    Deadline d(timeout);
    while (got.size() < count && !d.expired()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, d.remaining_ms()) <= 0)
            continue;
        char buf[512];
        // Reads no more than is still wanted, so characters past count stay queued for the next
        // Receive.
        ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0)
            got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

std::string Reply_For(const std::string &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    unsigned char sum = 0;
    // Each byte gives two upper-case digits, high nibble first, and the checksum is their XOR; for
    // example, bytes 12 34 give 1234 and then 26.
    for (unsigned char b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
        sum ^= b;
    }
    s += hex[sum >> 4];
    s += hex[sum & 15];
    return s;
}
