/*
 * Sends a single ICMP echo request and sorts out what comes back, choosing how to send it on the
 * first Send. Choose walks methods_ in order and keeps the first socket that opens, or the ping
 * program, which needs no opening, in fd_ and method_. Later Sends reuse that choice until
 * Use_Methods closes the socket and clears it. Send checks the address text, then hands off to
 * Send_Socket, which builds and checksums the packet and filters what arrives, or to
 * Run_Ping_Program, which spawns the system ping and reads its exit status. Both waits are bounded
 * by a Deadline built from the caller's timeout.
 */
#include "IcmpEcho.h"

#include "Deadline.h"
#include "Uninterrupted.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so the ping program inherits this process's environment.
extern char **environ;

namespace
{

// Type, code, checksum, identifier and sequence: the fixed part of every echo message, and the
// offset where its data starts.
constexpr std::size_t Icmp_Header_Bytes = 8;
// What the ping program sends by default; it tells only that a reply came.
constexpr std::size_t Ping_Program_Data_Bytes = 56;

// Internet checksum: sums big-endian 16-bit words, pads an odd last byte with a zero low byte,
// folds carries back into the low 16 bits and returns the complement. Example: bytes 08 00 00 00
// sum to 0x0800, giving 0xF7FF.
uint16_t Checksum(const unsigned char *p, std::size_t n)
{
    uint32_t sum = 0;
    for (; n > 1; p += 2, n -= 2)
        sum += static_cast<uint32_t>(p[0] << 8 | p[1]);
    if (n == 1)
        sum += static_cast<uint32_t>(p[0] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Fields are written big-endian; the checksum field stays zero while the sum over header and data
// is taken, then is filled in, since the checksum is defined over itself as zero.
std::string Echo_Request(uint16_t id, uint16_t sequence, const std::string &data)
{
    std::string packet(Icmp_Header_Bytes, '\0');
    packet[0] = static_cast<char>(ICMP_ECHO);
    packet[4] = static_cast<char>(id >> 8);
    packet[5] = static_cast<char>(id & 0xFF);
    packet[6] = static_cast<char>(sequence >> 8);
    packet[7] = static_cast<char>(sequence & 0xFF);
    packet += data;
    uint16_t sum = Checksum(reinterpret_cast<const unsigned char *>(packet.data()), packet.size());
    packet[2] = static_cast<char>(sum >> 8);
    packet[3] = static_cast<char>(sum & 0xFF);
    return packet;
}

// Reads a big-endian 16-bit field, such as the reply's identifier at offset 4 or its sequence at
// offset 6.
uint16_t Word_At(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

std::string System_Text(int error)
{
    return std::strerror(error);
}

} // namespace

std::optional<in_addr> Parse_Echo_Address(const std::string &text)
{
    in_addr a{};
    // inet_aton alone also takes "127.1" and "0x7f.1"; the dialog's text is
    // always four parts, which is what a device address looks like.
    if (std::count(text.begin(), text.end(), '.') != 3 || inet_aton(text.c_str(), &a) == 0)
        return std::nullopt;
    return a;
}

Icmp_Echo::Icmp_Echo(std::vector<Echo_Method> methods) : methods_(std::move(methods))
{
    // Low 16 bits of the process id; only the raw-socket path compares a reply's identifier with
    // it.
    id_ = static_cast<uint16_t>(getpid());
}

Icmp_Echo::~Icmp_Echo()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Closing the socket and clearing method_ makes the next Send run Choose again over the new list.
void Icmp_Echo::Use_Methods(std::vector<Echo_Method> methods)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    method_.reset();
    methods_ = std::move(methods);
}

// Returns at once when a method is already kept. The ping program is taken without checking that
// it exists; a failure to start shows up in Run_Ping_Program. Each socket that fails to open adds
// "raw socket: <reason>" or "ping socket: <reason>" to why, joined by "; ", so Send can report
// every failed try.
bool Icmp_Echo::Choose(std::string &why)
{
    if (method_)
        return true;
    for (Echo_Method m : methods_) {
        if (m == Echo_Method::Ping_Program) {
            method_ = m;
            return true;
        }
        int type = m == Echo_Method::Raw_Socket ? SOCK_RAW : SOCK_DGRAM;
        // Non-blocking, so the drain loop and recvfrom in Send_Socket return at once instead of
        // waiting.
        int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (fd >= 0) {
            fd_ = fd;
            method_ = m;
            return true;
        }
        why += std::string(why.empty() ? "" : "; ") + (m == Echo_Method::Raw_Socket ? "raw" : "ping") +
               " socket: " + System_Text(errno);
    }
    return false;
}

Echo_Result Icmp_Echo::Send(const std::string &address, const std::string &data, uint16_t sequence,
                            std::chrono::milliseconds timeout)
{
    // The address is checked before Choose, so text that is not an address never opens a socket.
    std::optional<in_addr> to = Parse_Echo_Address(address);
    if (!to)
        return {Echo_Outcome::Bad_Address, 0, "\"" + address + "\" is not an IPv4 address"};
    std::string why;
    if (!Choose(why))
        return {Echo_Outcome::Unavailable, 0, "no way to send an echo request (" + why + ")"};
    if (*method_ == Echo_Method::Ping_Program)
        return Run_Ping_Program(*to, timeout);
    return Send_Socket(*to, data, sequence, timeout);
}

Echo_Result Icmp_Echo::Send_Socket(const in_addr &to, const std::string &data, uint16_t sequence,
                                   std::chrono::milliseconds timeout)
{
    const bool raw = *method_ == Echo_Method::Raw_Socket;
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_addr = to;
    // Replies to an earlier request that came too late must not count for this one.
    unsigned char buf[65536];
    // On the non-blocking socket recv fails as soon as the queue is empty, which ends the loop.
    while (::recv(fd_, buf, sizeof buf, 0) > 0) {
    }
    const std::string packet = Echo_Request(id_, sequence, data);
    // Only EINTR is retried; any other sendto failure is reported as Bad_Address with the system's
    // text.
    ssize_t sent = Uninterrupted([&] {
        return ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&dest),
                        sizeof dest);
    });
    if (sent < 0)
        return {Echo_Outcome::Bad_Address, 0, "the request cannot be sent: " + System_Text(errno)};

    // Started after the send, so the whole timeout is spent waiting for the reply.
    Deadline deadline(timeout);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // Interrupted polls start over with the time that is left.
        int r = Uninterrupted([&] { return ::poll(&p, 1, deadline.remaining_ms()); });
        // Zero means the time ran out and a negative value a poll error; both are reported as no
        // reply.
        if (r <= 0)
            return {Echo_Outcome::No_Reply, 0, "no reply within " + std::to_string(timeout.count()) + " ms"};
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
        if (n < 0)
            continue; // EAGAIN or an error report of the socket: keep waiting
        // A raw socket sees every ICMP packet with its IP header; a ping
        // socket only replies to its own requests, without the header.
        std::size_t at = raw ? static_cast<std::size_t>(buf[0] & 0x0F) * 4 : 0;
        // The header length is the low nibble of the first byte in 32-bit words: 0x45 gives 20
        // bytes, so the ICMP message starts at buf[20]. Packets too short to hold an ICMP header,
        // or from another address, are skipped.
        if (static_cast<std::size_t>(n) < at + Icmp_Header_Bytes || from.sin_addr.s_addr != to.s_addr)
            continue;
        const unsigned char *icmp = buf + at;
        // Only echo replies with this request's sequence count; the identifier is checked only on
        // the raw socket, which also receives replies meant for other processes.
        if (icmp[0] != ICMP_ECHOREPLY || Word_At(icmp + 6) != sequence || (raw && Word_At(icmp + 4) != id_))
            continue;
        // Data bytes are what remains after the IP and ICMP headers: a raw packet of 43 bytes with
        // a 20-byte IP header carries 15.
        return {Echo_Outcome::Reply, static_cast<std::size_t>(n) - at - Icmp_Header_Bytes, {}};
    }
}

Echo_Result Icmp_Echo::Run_Ping_Program(const in_addr &to, std::chrono::milliseconds timeout)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &to, text, sizeof text); // canonical form: never read as an option
    // One request (-c 1), numeric output without name lookups (-n), quiet (-q), and ping's own
    // wait for the reply set to one second (-W 1).
    std::vector<std::string> args{"ping", "-n", "-q", "-c", "1", "-W", "1", text};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so ping neither reads the caller's input nor
    // writes into its output.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for "ping" and returns its error number rather than setting
    // errno, hence System_Text(rc).
    int rc = posix_spawnp(&pid, "ping", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {Echo_Outcome::Unavailable, 0, "the ping program cannot be started: " + System_Text(rc)};

    Deadline deadline(timeout);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs, so the loop can check the deadline every 5
        // ms.
        pid_t r = Uninterrupted([&] { return ::waitpid(pid, &status, WNOHANG); });
        if (r == pid)
            break;
        if (r < 0)
            return {Echo_Outcome::No_Reply, 0, "ping: " + System_Text(errno)};
        if (deadline.expired()) {
            ::kill(pid, SIGKILL);
            Uninterrupted([&] { return ::waitpid(pid, nullptr, 0); });
            return {Echo_Outcome::No_Reply, 0, "no reply within " + std::to_string(timeout.count()) + " ms"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit 0 counts as a reply with ping's default 56 data bytes, since ping tells only that one
    // came; exit 1 as no reply; any other exit or a signal as a request that could not be sent.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {Echo_Outcome::Reply, Ping_Program_Data_Bytes, {}};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
        return {Echo_Outcome::No_Reply, 0, "no reply"};
    return {Echo_Outcome::Bad_Address, 0, "ping could not send the request"};
}
