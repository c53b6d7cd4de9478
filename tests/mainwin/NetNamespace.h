#pragma once
// Moves the calling thread into a network namespace of its own for as long as
// the object lives, with the loopback interface up, so a test can switch off
// echo replies or allow ping sockets without touching the machine's network.
// Needs the right to create namespaces (root); ok() tells, why() says why not.
#include <string>

class Own_Net_Namespace
{
  public:
    Own_Net_Namespace();
    ~Own_Net_Namespace(); // back into the namespace the thread came from
    Own_Net_Namespace(const Own_Net_Namespace &) = delete;
    Own_Net_Namespace &operator=(const Own_Net_Namespace &) = delete;

    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }

    // Writes value to /proc/sys/net/<name> of this namespace; false when it cannot.
    bool Set(const std::string &name, const std::string &value);

  private:
    int home_ = -1;
    bool ok_ = false;
    std::string why_;
};
