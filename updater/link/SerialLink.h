#pragma once
// The boot-loader link (Tarm_SER) behind the window's link interface: one
// link per Init, its thread started on creation, stopped when the object goes.
#include <memory>
#include <string>

#include "BytePort.h"
#include "LinkControl.h"

class Tarm_SER;

class Serial_Link : public Link_Control
{
  public:
    // Starts the link's thread on port (closed), which it opens; port_name
    // names the port in messages.
    Serial_Link(const std::string &port_name, std::unique_ptr<Byte_Port> port);
    ~Serial_Link() override;

    int Start_Read_Protection() override;
    int Start_Read_Prog(int area, uint32_t length, const std::string &file) override;
    int Start_Read_Ext(int page, uint32_t length, const std::string &file) override;
    int Start_Write_Prog(int area, const std::string &file, uint32_t &length) override;
    int Start_Write_Ext(int page, const std::string &file, uint32_t &length) override;
    int Start_Erase_Ext() override;
    void Stop_Transfer(Request_End why) override;
    void Cancel() override;
    Link_View View() const override;
    Link_Result Result() const override;

    std::string Last_Error() const override;

  private:
    std::unique_ptr<Tarm_SER> link_;
};

// The link over port, started.
std::unique_ptr<Link_Control> Make_Serial_Link(const std::string &port_name, std::unique_ptr<Byte_Port> port);
