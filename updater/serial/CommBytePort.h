#pragma once
// The link's byte port over the serial port component: the port as the link
// uses it (115200 8N1, no flow control, DTR raised), its failures turned once
// into the link's Failure_Cause.
#include <memory>
#include <string>

#include "BytePort.h"
#include "CommInt.h"

class Comm_Byte_Port : public Byte_Port
{
  public:
    // port_name: "COM3", "\\.\COM3" or a device path, opened by Open.
    explicit Comm_Byte_Port(const std::string &port_name);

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
};

// A closed port on port_name for the link.
std::unique_ptr<Byte_Port> Make_Comm_Port(const std::string &port_name);
