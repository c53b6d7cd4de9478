/*
 * Stands in for the serial link with a scripted device whose memory is a map keyed by memory type
 * and address, where any absent byte reads as 0xFF. Each Start_ request refuses while the link is
 * busy, records itself, fills the shared view_ fields and calls Begin with a state number: 10 for
 * the protection read, 5 for a read and 6 for a write. No work happens until someone calls View,
 * which runs Advance to move a transfer on by one 128-byte block per call. End copies the progress
 * into result_ and puts the link back to LS_IDLE, so another request can start. The view, the
 * result and the memory are mutable because View is const but still has to advance the transfer.
 */
#include "FakeLink.h"

#include "MemoryMap.h"

#include <fstream>
#include <iterator>

// The block count is span / 128 + 1. For example a span of 1000 bytes gives 1000 / 128 = 7, plus
// 1, which is 8 blocks. The protection read always counts as one block.
void Fake_Link::Begin(int32_t state)
{
    view_.Block_Count = 0;
    view_.Error_Flag = 0;
    int32_t blocks =
        state == 10 ? 1 : static_cast<int32_t>((view_.End_Address - view_.Start_Address) / 128 + 1);
    result_ = {Request_End::Running, state, view_.Current_Address, 0, blocks, {}};
    view_.Link_State = state;
}

// Called from Advance through the const View, so it can only touch mutable members. Going back to
// LS_IDLE is what lets the next Start_ request pass its busy check.
void Fake_Link::End(Request_End end) const
{
    result_.end = end;
    result_.blocks = view_.Block_Count;
    result_.address = view_.Current_Address;
    view_.Link_State = LS_IDLE;
}

// The busy check comes before anything else, so a refused protection read neither records a
// request nor overwrites the Protection_Value the link already holds. An accepted read sets the
// value to -1 until the answer arrives.
int Fake_Link::Start_Read_Protection()
{
    if (view_.Link_State != LS_IDLE)
        return Request_Busy;
    requests.push_back({"protection", -1, 0, {}});
    view_.Protection_Value = -1;
    Begin(10);
    // The read stays running for protection_looks calls to View and completes on the call after
    // that.
    protection_left_ = protection_looks;
    return Request_Started;
}

// The checks run in a fixed order: busy, then the scripted refusal, then the output file. Opening
// the file with trunc empties it, because Advance appends one block per look. The wrapper records
// the request before calling this, so refused reads still show up in requests.
int Fake_Link::Start_Read(uint8_t mem, uint32_t first, uint32_t last, uint32_t length,
                          const std::string &file)
{
    if (view_.Link_State != LS_IDLE)
        return Request_Busy;
    if (read_result != Request_Started)
        return read_result;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return Request_File_Error;
    Transfer_Range r = Read_Range(Mem_Area{"", mem, 0, first, last}, length);
    mem_ = mem;
    file_ = file;
    reading_ = true;
    view_.Start_Address = view_.Current_Address = r.start;
    view_.End_Address = r.end;
    Begin(5);
    return Request_Started;
}

// The whole source file is loaded into source_ up front. Write_Range returns nothing when that
// many bytes do not fit the area, and the request then fails with -3. length reports the file size
// back to the caller only when the write starts.
int Fake_Link::Start_Write(uint8_t mem, uint32_t first, uint32_t last, const std::string &file,
                           uint32_t &length)
{
    if (view_.Link_State != LS_IDLE)
        return Request_Busy;
    if (write_result != Request_Started)
        return write_result;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Request_File_Error;
    source_.assign(std::istreambuf_iterator<char>(in), {});
    std::optional<Transfer_Range> r = Write_Range(Mem_Area{"", mem, 0, first, last}, source_.size());
    if (!r)
        return -3;
    length = static_cast<uint32_t>(source_.size());
    mem_ = mem;
    reading_ = false;
    view_.Start_Address = view_.Current_Address = r->start;
    view_.End_Address = r->end;
    Begin(6);
    return Request_Started;
}

// The wrappers pass memory type 0 for program memory and 1 for external memory. That number
// becomes the high half of every memory key.
int Fake_Link::Start_Read_Prog(int area, uint32_t length, const std::string &file)
{
    requests.push_back({"read_prog", area, length, file});
    const Mem_Area *a = Prog_Area(area);
    return Start_Read(0, a->first, a->last, length, file);
}

int Fake_Link::Start_Read_Ext(int page, uint32_t length, const std::string &file)
{
    requests.push_back({"read_ext", page, length, file});
    const Mem_Area *a = Ext_Page(page);
    return Start_Read(1, a->first, a->last, length, file);
}

int Fake_Link::Start_Write_Prog(int area, const std::string &file, uint32_t &length)
{
    requests.push_back({"write_prog", area, 0, file});
    const Mem_Area *a = Prog_Area(area);
    return Start_Write(0, a->first, a->last, file, length);
}

int Fake_Link::Start_Write_Ext(int page, const std::string &file, uint32_t &length)
{
    requests.push_back({"write_ext", page, 0, file});
    const Mem_Area *a = Ext_Page(page);
    return Start_Write(1, a->first, a->last, file, length);
}

// Clears every key whose high half is 1, so all external memory reads as 0xFF again. The result is
// marked Completed right away and Link_State is never changed, so the link stays idle and no
// transfer follows.
int Fake_Link::Start_Erase_Ext()
{
    if (view_.Link_State != LS_IDLE)
        return Request_Busy;
    requests.push_back({"erase", -1, 0, {}});
    for (auto it = memory_.begin(); it != memory_.end();)
        it = (it->first >> 32) == 1 ? memory_.erase(it) : std::next(it);
    view_.Block_Count = 0;
    view_.Error_Flag = 0;
    result_ = {Request_End::Completed, 4, 0, 1, 1, {}};
    return Request_Started; // done at once
}

// stops counts every call, even when the link is idle, so tests can see that a stop was asked for.
void Fake_Link::Stop_Transfer(Request_End why)
{
    ++stops;
    if (view_.Link_State != LS_IDLE)
        End(why);
}

void Fake_Link::Cancel()
{
    ++cancels;
    if (view_.Link_State != LS_IDLE)
        End(Request_End::Cancelled);
}

// With protection_looks at 3, the post-decrement lets looks 1 to 3 return early (3, 2, 1 are all
// above zero), and look 4 completes the read. With no answer, the error flag is set, and the value
// becomes 0 with No_Answer when the port is open, or -1 with Port_Not_Open when it is not.
void Fake_Link::Advance() const
{
    if (view_.Link_State == 10) {
        if (protection_left_-- > 0)
            return;
        if (protection_answers) {
            view_.Protection_Value = protection;
            End(Request_End::Completed);
        } else {
            view_.Error_Flag = 1;
            view_.Protection_Value = port_open ? 0 : -1;
            End(port_open ? Request_End::No_Answer : Request_End::Port_Not_Open);
        }
        return;
    }
    if (view_.Link_State != 5 && view_.Link_State != 6)
        return;
    // The early end is tested before stall, so a stalled transfer still ends as scripted. With
    // end_after_blocks at 0, it ends on the first look.
    if (end_early != Request_End::None && view_.Block_Count >= end_after_blocks) {
        view_.Error_Flag = 1;
        End(end_early);
        return;
    }
    if (stall)
        return;
    // On a read, changed_on_read XORs the byte only in program memory and looks it up by address
    // alone. On a write, bytes past the end of the file are stored as 0. For example, a 1000-byte
    // file fills offsets 1000 to 1023 of its last block with zeros.
    uint32_t address = view_.Current_Address;
    uint32_t offset = address - view_.Start_Address;
    std::string block;
    for (uint32_t i = 0; i < 128; ++i) {
        uint64_t key = (uint64_t{mem_} << 32) | (address + i);
        if (reading_) {
            auto it = memory_.find(key);
            uint8_t b = it == memory_.end() ? 0xFF : it->second;
            auto change = changed_on_read.find(address + i);
            if (mem_ == 0 && change != changed_on_read.end())
                b ^= change->second;
            block += static_cast<char>(b);
        } else {
            memory_[key] = offset + i < source_.size() ? source_[offset + i] : 0;
        }
    }
    if (reading_)
        std::ofstream(file_, std::ios::binary | std::ios::app) << block;
    view_.Block_Count += 1;
    view_.Current_Address += 128;
    // The transfer completes only once the current address passes End_Address, so the block that
    // contains End_Address is still transferred.
    if (view_.Current_Address > view_.End_Address)
        End(Request_End::Completed);
}

// Advancing before the copy means each caller sees the state after its own look. Port_Open always
// comes from the script, not from view_.
Link_View Fake_Link::View() const
{
    Advance();
    Link_View v = view_;
    v.Port_Open = port_open;
    return v;
}

// Reads the stored bytes with no XOR mask and without advancing anything, so tests can inspect
// what a write left behind.
std::vector<uint8_t> Fake_Link::Memory(uint8_t mem_type, uint32_t address, uint32_t length) const
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < length; ++i) {
        auto it = memory_.find((uint64_t{mem_type} << 32) | (address + i));
        out.push_back(it == memory_.end() ? 0xFF : it->second);
    }
    return out;
}
