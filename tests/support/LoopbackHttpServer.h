#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A one-thread HTTP server on 127.0.0.1 for the version query tests. It
// records the head of every request it receives and answers each with the
// given raw reply, or, when silent, holds the connection open and never
// answers. Stopped and joined by the destructor.
class Loopback_Http_Server
{
  public:
    enum class Mode { Reply, Silent };

    explicit Loopback_Http_Server(std::string reply, Mode mode = Mode::Reply);
    ~Loopback_Http_Server();
    Loopback_Http_Server(const Loopback_Http_Server &) = delete;
    Loopback_Http_Server &operator=(const Loopback_Http_Server &) = delete;

    // "127.0.0.1:<port>"
    std::string host_port() const;
    // Request heads received so far (request line and headers, CRLF kept).
    std::vector<std::string> requests() const;

  private:
    void Serve();
    void Handle(int conn);

    std::string reply_;
    Mode mode_;
    int listen_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// "HTTP/1.0 <status>" reply with the body, ended by closing the connection.
std::string Http_Reply(const std::string &status, const std::string &body,
                       const std::string &extra_headers = "");

// A port on 127.0.0.1 that refuses connections while the object lives (a
// socket bound to it that does not listen).
class Refusing_Port
{
  public:
    Refusing_Port();
    ~Refusing_Port();
    Refusing_Port(const Refusing_Port &) = delete;
    Refusing_Port &operator=(const Refusing_Port &) = delete;
    std::string host_port() const;

  private:
    int fd_ = -1;
    int port_ = 0;
};
