#pragma once
// One ICMP echo request (ping) to an IPv4 address and its outcome, by the
// first way this process is allowed to use: a raw ICMP socket (root or
// CAP_NET_RAW), an unprivileged ping socket (where net.ipv4.ping_group_range
// admits the process's group), or the system's ping program started directly
// with an argument list.
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <vector>

enum class Echo_Method { Raw_Socket, Ping_Socket, Ping_Program };

enum class Echo_Outcome {
    Reply,       // an echo reply from the address arrived in time
    No_Reply,    // nothing came back within the time-out
    Bad_Address, // the text is no IPv4 address, or the request could not be sent to it
    Unavailable, // none of the ways to send an echo works on this machine
};

struct Echo_Result {
    Echo_Outcome outcome = Echo_Outcome::Unavailable;
    std::size_t bytes = 0; // data bytes the reply carried
    std::string detail;    // why, for anything but a reply: the system's text
};

// The address text read as the system reads a numeric IPv4 address (so
// "127.0.0.1" and "192.168.002.5" are addresses); nothing for anything else.
// Names are never looked up: the dialog asks for an address, and a name
// lookup could block the window for as long as the resolver likes.
std::optional<in_addr> Parse_Echo_Address(const std::string &text);

class Icmp_Echo
{
  public:
    // Tries the methods in the order given, keeping the first one that can
    // be opened for the life of the object.
    explicit Icmp_Echo(std::vector<Echo_Method> methods = {Echo_Method::Raw_Socket, Echo_Method::Ping_Socket,
                                                           Echo_Method::Ping_Program});
    ~Icmp_Echo();
    Icmp_Echo(const Icmp_Echo &) = delete;
    Icmp_Echo &operator=(const Icmp_Echo &) = delete;

    // Sends one echo request carrying data with the sequence number and waits
    // at most timeout for its reply. Blocks the calling thread.
    Echo_Result Send(const std::string &address, const std::string &data, uint16_t sequence,
                     std::chrono::milliseconds timeout);

    // Starts over with other methods (tests use it to try each one).
    void Use_Methods(std::vector<Echo_Method> methods);

    // The method in use; nothing before the first Send or when none works.
    std::optional<Echo_Method> Method() const { return method_; }

  private:
    bool Choose(std::string &why);
    Echo_Result Send_Socket(const in_addr &to, const std::string &data, uint16_t sequence,
                            std::chrono::milliseconds timeout);
    Echo_Result Run_Ping_Program(const in_addr &to, std::chrono::milliseconds timeout);

    std::vector<Echo_Method> methods_;
    std::optional<Echo_Method> method_;
    int fd_ = -1;
    uint16_t id_ = 0;
};
