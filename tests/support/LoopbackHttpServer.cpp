#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Port 0 is left in addr, so the kernel chooses a free port and getsockname reads it back into
// port.
int Bound_Socket(int &port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("bind to 127.0.0.1 failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

Loopback_Http_Server::Loopback_Http_Server(std::string reply, Mode mode)
    : reply_(std::move(reply)), mode_(mode)
{
    listen_fd_ = Bound_Socket(port_);
    if (listen(listen_fd_, 8) != 0 || pipe(stop_pipe_) != 0) {
        close(listen_fd_);
        throw std::runtime_error("listen failed");
    }
    // Started last, once every field the thread reads is set.
    thread_ = std::thread([this] { Serve(); });
}

Loopback_Http_Server::~Loopback_Http_Server()
{
    (void)!write(stop_pipe_[1], "x", 1);
    // Joined before the descriptors are closed, so the thread never polls a closed descriptor.
    thread_.join();
    close(listen_fd_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

std::string Loopback_Http_Server::host_port() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> Loopback_Http_Server::requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void Loopback_Http_Server::Serve()
{
    for (;;) {
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        // A failed poll (for example one interrupted by a signal) is simply retried.
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            return;
        int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn >= 0) {
            Handle(conn);
            close(conn);
        }
    }
}

void Loopback_Http_Server::Handle(int conn)
{
    std::string head;
    char buf[4096];
    // Reads until the end of the head; a silent server goes on reading (and
    // never answers) until the client gives up or the server stops.
    for (;;) {
        pollfd fds[2] = {{stop_pipe_[0], POLLIN, 0}, {conn, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            return;
        ssize_t n = read(conn, buf, sizeof buf);
        if (n <= 0)
            return;
        head.append(buf, static_cast<size_t>(n));
        // Searching the whole head finds a blank line split across two reads. For "GET /
        // HTTP/1.0\r\nHost: x\r\n\r\n", end is the start of the final "\r\n\r\n" and end + 2 keeps
        // the last header's CRLF.
        size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos && mode_ == Mode::Reply) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(head.substr(0, end + 2));
            }
            for (size_t sent = 0; sent < reply_.size();) {
                // MSG_NOSIGNAL turns a client that closed into an error here instead of a SIGPIPE
                // that would end the test process.
                ssize_t w = send(conn, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (w <= 0)
                    return; // the client stopped reading (body bound)
                sent += static_cast<size_t>(w);
            }
            return;
        }
    }
}

std::string Http_Reply(const std::string &status, const std::string &body, const std::string &extra_headers)
{
    // No Content-Length is given: the body ends when the connection closes. Each extra header must
    // bring its own CRLF, and the lone CRLF ends the head.
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\n" + extra_headers + "\r\n" + body;
}

Refusing_Port::Refusing_Port()
{
    // Bound but never listening, so connections to this port are refused while the object lives.
    fd_ = Bound_Socket(port_);
}

Refusing_Port::~Refusing_Port()
{
    close(fd_);
}

std::string Refusing_Port::host_port() const
{
    return "127.0.0.1:" + std::to_string(port_);
}
