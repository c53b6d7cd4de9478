#pragma once
// The link's byte port over the serial port component: the port as the link
// uses it (115200 8N1, no flow control, DTR raised), its failures turned once
// into the link's Failure_Cause.
#include <functional>
#include <memory>
#include <string>

#include "BytePort.h"
#include "CommInt.h"

class Comm_Byte_Port : public Byte_Port
{
  public:
    // One line for the user about a port that works, but not as well as it
    // could (low latency refused). Called on the link's thread.
    using Notice = std::function<void(const std::string &)>;

    // port_name: "COM3", "\\.\COM3" or a device path, opened by Open.
    // notice: where such a line goes; empty: standard error.
    explicit Comm_Byte_Port(const std::string &port_name, Notice notice = {});

    void Open() override;
    void Discard_Input() override;
    void Discard_Output() override;
    bool Write(std::string_view bytes) override;
    std::size_t Read(char *buffer, std::size_t max) override;
    Wait Wait_Input(const Deadline &deadline, const Cancel_Check &cancelled) override;

    // The component, for inspection.
    const TComm &Comm() const { return comm_; }

  private:
    TComm comm_;
    Notice notice_;
};

// A closed port on port_name for the link; notice as for Comm_Byte_Port.
std::unique_ptr<Byte_Port> Make_Comm_Port(const std::string &port_name, Comm_Byte_Port::Notice notice = {});
