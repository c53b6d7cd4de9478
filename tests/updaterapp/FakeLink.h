#pragma once
// A scripted link for the sequence and window logic: a small device memory,
// transfers that advance one block each time the caller looks at the fields,
// and switches for a refused request, a stalled transfer and the port.
#include "LinkControl.h"

#include <map>
#include <string>
#include <vector>

class Fake_Link : public Link_Control
{
  public:
    // Script.
    int32_t port_open = 1;
    int32_t protection = 0x40915C3A;
    bool protection_answers =
        true;                 // false: the read ends with its error flag, 0 (-1 when the port is not open)
    int protection_looks = 0; // looks at the fields while the protection read still runs
    int write_result = Request_Started; // anything else refuses writes with this value
    int read_result = Request_Started;
    bool stall = false; // transfers never complete a block
    // A transfer ends early as end_early says once it has confirmed this many blocks.
    Request_End end_early = Request_End::None;
    int32_t end_after_blocks = 0;
    std::map<uint32_t, uint8_t> changed_on_read; // address -> XOR mask shown by reads

    // Record.
    struct Request {
        std::string op;
        int area = -1;
        uint32_t length = 0;
        std::string file;
    };
    std::vector<Request> requests;
    int stops = 0;
    int cancels = 0;

    int Start_Read_Protection() override;
    int Start_Read_Prog(int area, uint32_t length, const std::string &file) override;
    int Start_Read_Ext(int page, uint32_t length, const std::string &file) override;
    int Start_Write_Prog(int area, const std::string &file, uint32_t &length) override;
    int Start_Write_Ext(int page, const std::string &file, uint32_t &length) override;
    int Start_Erase_Ext() override;
    void Stop_Transfer(Request_End why) override;
    void Cancel() override;
    // Each look advances a transfer by one block.
    Link_View View() const override;
    Link_Result Result() const override { return result_; }
    // The fields without advancing.
    Link_View Peek() const
    {
        Link_View v = view_;
        v.Port_Open = port_open;
        return v;
    }

    // Device memory (program memory and external memory by address).
    std::vector<uint8_t> Memory(uint8_t mem_type, uint32_t address, uint32_t length) const;

  private:
    int Start_Read(uint8_t mem, uint32_t first, uint32_t last, uint32_t length, const std::string &file);
    int Start_Write(uint8_t mem, uint32_t first, uint32_t last, const std::string &file, uint32_t &length);
    void Advance() const;
    void Begin(int32_t state);
    void End(Request_End end) const;

    mutable Link_View view_{};
    mutable Link_Result result_;
    mutable std::map<uint64_t, uint8_t> memory_; // (mem << 32 | address) -> byte; absent reads 0xFF
    mutable std::string file_;
    mutable int protection_left_ = 0;
    mutable bool reading_ = false;
    mutable std::vector<uint8_t> source_; // bytes of the file being written
    uint8_t mem_ = 0;
};
