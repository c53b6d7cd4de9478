#pragma once
// The updater's end of a simulator's pseudo-terminal, for tests that speak
// the wire protocol by hand.
#include <chrono>
#include <string>
#include <string_view>

class Pty_Peer
{
  public:
    explicit Pty_Peer(const std::string &path); // throws std::runtime_error
    ~Pty_Peer();
    Pty_Peer(const Pty_Peer &) = delete;
    Pty_Peer &operator=(const Pty_Peer &) = delete;

    void Send(std::string_view text);
    // Returns once count characters arrived, or what arrived by the time-out.
    std::string Receive(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends a frame and receives count characters of its reply.
    std::string Exchange(std::string_view frame, std::size_t count)
    {
        Send(frame);
        return Receive(count);
    }

  private:
    int fd_ = -1;
};

// The reply the device gives for a block: hexadecimal data and checksum.
std::string Reply_For(const std::string &bytes);
