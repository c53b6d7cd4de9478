#include "arm_usb.h"

#include "Deadline.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace
{

const Mem_Area *Checked(const Mem_Area *area, const char *what, int index)
{
    if (area == nullptr)
        throw std::invalid_argument(std::string("boot link: no ") + what + " " + std::to_string(index));
    return area;
}

// What a data file operation found, with the path it was working on.
Failure_Cause File_Cause(const char *operation, const char *verb, const std::string &path, int code)
{
    return {operation, code, std::string(verb) + " " + path};
}

int32_t Blocks_Between(uint32_t start, uint32_t end)
{
    return static_cast<int32_t>((end - start) / Boot_Wire::Block_Bytes + 1);
}

} // namespace

Tarm_SER::Tarm_SER(std::unique_ptr<Byte_Port> port) : port_(std::move(port))
{
    if (!port_)
        throw std::invalid_argument("boot link: no port");
    // Once here, so that no block allocates.
    Tx_Buffer.reserve(Boot_Wire::Write_Frame_Chars);
    rx_.reserve(Receive_Capacity);
}

Tarm_SER::~Tarm_SER()
{
    {
        std::lock_guard lk(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Tarm_SER::Start()
{
    if (thread_.joinable())
        throw std::logic_error("boot link: Start called twice");
    thread_ = std::thread(&Tarm_SER::Run, this);
}

void Tarm_SER::Set_Reply_Budget_Ms(int ms)
{
    reply_budget_ms_ = std::max(0, ms);
}

void Tarm_SER::Set_Ack_Budget_Ms(int ms)
{
    ack_budget_ms_ = std::max(0, ms);
}

std::string Tarm_SER::Last_Error() const
{
    std::lock_guard lk(error_mutex_);
    return last_error_;
}

void Tarm_SER::Record_Error(const std::string &text)
{
    std::lock_guard lk(error_mutex_);
    last_error_ = text;
}

Link_Result Tarm_SER::Result() const
{
    std::lock_guard lk(mutex_);
    Link_Result r = result_;
    if (r.end == Request_End::Running && Link_State == LS_IDLE) {
        // Set idle from outside (the progress window's cancel).
        r.end = Request_End::Cancelled;
        r.blocks = Block_Count;
        r.address = Current_Address;
    }
    return r;
}

// ---- Request operations (window's thread) ----

void Tarm_SER::Hand_Over(int32_t state)
{
    Error_Flag = 0;
    Block_Count = 0;
    unsaved_ = {};
    result_ = {};
    result_.end = Request_End::Running;
    result_.request = state;
    result_.address = Current_Address;
    bool transfer = state == LS_READ || state == LS_WRITE;
    result_.total_blocks = transfer ? Blocks_Between(Start_Address, End_Address) : 1;
    ++generation_;
    Link_State.store(state); // last: the link reads the rest after seeing it
    wake_.notify_all();
}

int Tarm_SER::Start_Read_Protection()
{
    std::lock_guard lk(mutex_);
    if (Link_State != LS_IDLE)
        return Request_Busy;
    Data_File.Close(); // a cancelled request's file the link has not closed yet
    Mem_Type = Boot_Wire::MEM_PROG;
    Start_Address = Protection_Block.first;
    Current_Address = Protection_Block.first;
    // At once, so nobody mistakes the previous word for this read's result.
    Protection_Value = -1;
    Hand_Over(LS_PROTECTION);
    return Request_Started;
}

int Tarm_SER::Start_Read_Prog(int area, uint32_t length)
{
    return Start_Read(Checked(Prog_Area(area), "program memory area", area), length);
}

int Tarm_SER::Start_Read_Ext(int page, uint32_t length)
{
    return Start_Read(Checked(Ext_Page(page), "external memory page", page), length);
}

int Tarm_SER::Start_Write_Prog(int area, uint32_t &file_length)
{
    return Start_Write(Checked(Prog_Area(area), "program memory area", area), file_length);
}

int Tarm_SER::Start_Write_Ext(int page, uint32_t &file_length)
{
    return Start_Write(Checked(Ext_Page(page), "external memory page", page), file_length);
}

int Tarm_SER::Start_Read(const Mem_Area *area, uint32_t length)
{
    std::lock_guard lk(mutex_);
    if (Link_State != LS_IDLE)
        return Request_Busy;
    if (!Data_File.Create(Data_File_Name)) {
        Record_Error(
            File_Cause("create file", "Cannot create", Data_File_Name, Data_File.Last_Error()).Words());
        return Request_File_Error;
    }
    file_path_ = Data_File_Name;
    Transfer_Range range = Read_Range(*area, length);
    Mem_Type = area->mem_type;
    Start_Address = range.start;
    End_Address = range.end;
    Current_Address = range.start;
    Hand_Over(LS_READ);
    return Request_Started;
}

int Tarm_SER::Start_Write(const Mem_Area *area, uint32_t &file_length)
{
    std::lock_guard lk(mutex_);
    if (Link_State != LS_IDLE)
        return Request_Busy;
    if (!Data_File.Open_Read(Data_File_Name)) {
        Record_Error(File_Cause("open file", "Cannot open", Data_File_Name, Data_File.Last_Error()).Words());
        return Request_File_Error;
    }
    std::optional<uint64_t> length = Data_File.Length();
    if (!length) {
        Data_File.Close();
        Record_Error("Cannot tell the length of " + Data_File_Name);
        return Request_File_Error;
    }
    std::optional<Transfer_Range> range = Write_Range(*area, *length);
    if (!range) {
        // Writing only what fits would leave a truncated image that looks done.
        Data_File.Close();
        Record_Error(Data_File_Name + " holds " + std::to_string(*length) + " bytes, more than the " +
                     std::to_string(area->size()) + " bytes of " + std::string(area->name));
        return Request_Too_Long;
    }
    file_path_ = Data_File_Name;
    file_length = static_cast<uint32_t>(*length);
    Mem_Type = area->mem_type;
    Start_Address = range->start;
    End_Address = range->end;
    Current_Address = range->start;
    Repeat_Block = false;
    Hand_Over(LS_WRITE);
    return Request_Started;
}

int Tarm_SER::Start_Erase_Ext()
{
    std::lock_guard lk(mutex_);
    if (Link_State != LS_IDLE)
        return Request_Busy;
    Data_File.Close();
    Mem_Type = Boot_Wire::MEM_EXT;
    Current_Address = 0;
    Hand_Over(LS_ERASE);
    return Request_Started;
}

void Tarm_SER::Stop_Transfer(Request_End why)
{
    std::lock_guard lk(mutex_);
    if (Link_State != LS_IDLE)
        Finish_Request(why);
    Data_File.Close();
    Link_State = LS_IDLE;
    wake_.notify_all();
}

// ---- The link's thread ----

void Tarm_SER::Run()
{
    try {
        Open_Port();
        Round round;
        while (Next_Round(round)) {
            Serve(round);
            std::this_thread::yield();
        }
    } catch (const std::exception &e) {
        // Only the set-up can get here (Serve catches its own failures).
        Record_Error(std::string("Boot link stopped: ") + e.what());
    }
}

void Tarm_SER::Open_Port()
{
    try {
        port_->Open();
        Port_Open = 1;
    } catch (const Port_Failure &e) {
        open_error_ = e.Cause();
        Record_Error("Serial port " + Port_Name + " could not be opened: " + open_error_.Words());
        Port_Open = 0;
    }
}

bool Tarm_SER::Next_Round(Round &round)
{
    std::unique_lock lk(mutex_);
    for (;;) {
        if (stopping_)
            return false;
        int32_t state = Link_State;
        if (state != LS_IDLE) {
            round = {state, generation_, Mem_Type, Current_Address};
            return true;
        }
        Data_File.Close(); // set idle from outside: the file is ours to close
        wake_.wait(lk, [&] { return stopping_ || Link_State != LS_IDLE; });
    }
}

bool Tarm_SER::Current(const Round &round) const
{
    return generation_ == round.generation && Link_State == round.state;
}

bool Tarm_SER::Cancelled(const Round &round) const
{
    return stopping_ || !Current(round);
}

void Tarm_SER::Finish_Request(Request_End end, const Failure_Cause &cause)
{
    if (end == Request_End::Completed && !unsaved_.Empty()) {
        end = Request_End::File_Failed; // every block came, but not all reached the file
        result_.cause = unsaved_;
    } else {
        result_.cause = cause;
    }
    result_.end = end;
    bool transfer = result_.request == LS_READ || result_.request == LS_WRITE;
    result_.blocks = transfer ? Block_Count.load() : (end == Request_End::Completed ? 1 : 0);
    result_.address = Current_Address;
    Data_File.Close();
    Link_State = LS_IDLE;
}

void Tarm_SER::Fail_Request(const Round &round, Request_End end, const Failure_Cause &cause)
{
    std::lock_guard lk(mutex_);
    if (!Current(round))
        return;
    Error_Flag = 1;
    Finish_Request(end, cause); // a protection read leaves Protection_Value at -1
}

void Tarm_SER::Serve(const Round &round)
{
    // A port that could not be opened fails every request with that reason,
    // not with the error of a write to a port that is not there.
    if (Port_Open != 1) {
        Fail_Request(round, Request_End::Port_Not_Open, open_error_);
        return;
    }
    // A serial port failure ends this request only; the link stays
    // available, and later requests are served or fail the same way.
    try {
        switch (round.state) {
        case LS_READ:
            Serve_Read(round);
            break;
        case LS_WRITE:
            Serve_Write(round);
            break;
        case LS_ERASE:
            Serve_Erase(round);
            break;
        case LS_PROTECTION:
            Serve_Protection(round);
            break;
        default:
            Fail_Request(round, Request_End::Port_Failed,
                         {"serve", 0, "unknown link state " + std::to_string(round.state)});
            break;
        }
    } catch (const Port_Failure &e) {
        const Failure_Cause &cause = e.Cause();
        Record_Error("Serial port " + Port_Name + ": " + cause.Words());
        Fail_Request(round, cause.Line_Lost() ? Request_End::Line_Lost : Request_End::Port_Failed, cause);
    } catch (const std::exception &e) {
        Record_Error("Serial port " + Port_Name + ": " + e.what());
        Fail_Request(round, Request_End::Port_Failed, {"serve", 0, e.what()});
    }
}

void Tarm_SER::Serve_Read(const Round &round)
{
    Send_Command(round.mem_type, round.address, Boot_Wire::Block_Bytes, Boot_Wire::CMD_READ);
    bool ok = Receive_Data_Block(round);
    std::string file_error;
    {
        std::lock_guard lk(mutex_);
        if (!Current(round))
            return; // cancelled: the block is dropped, the file is not touched
        if (ok) {
            if (!Data_File.Append(Block_Buffer.data(), Block_Length)) {
                // The transfer goes on as described, but not as a success.
                Error_Flag = 1;
                Failure_Cause cause =
                    File_Cause("write file", "Cannot write", file_path_, Data_File.Last_Error());
                file_error = cause.Words();
                if (unsaved_.Empty())
                    unsaved_ = cause;
            }
            ++Block_Count;
            Current_Address = round.address + Boot_Wire::Block_Bytes;
            if (Current_Address > End_Address)
                Finish_Request(Request_End::Completed);
        } else {
            Error_Flag = 1;
        }
    }
    if (!file_error.empty())
        Record_Error(file_error);
    if (!ok)
        Pause(round, Retry_Pause_Ms);
}

void Tarm_SER::Serve_Write(const Round &round)
{
    {
        std::lock_guard lk(mutex_);
        if (!Current(round))
            return;
        if (!Repeat_Block && Data_File.Read_Block(Block_Buffer) < 0) {
            // Sending zeros in place of data we could not read would corrupt the device.
            Failure_Cause cause = File_Cause("read file", "Cannot read", file_path_, Data_File.Last_Error());
            Error_Flag = 1;
            Finish_Request(Request_End::File_Failed, cause);
            Record_Error(cause.Words());
            return;
        }
        Repeat_Block = false;
    }
    Send_Data_Block(round.mem_type, round.address, Boot_Wire::Block_Bytes);
    bool ok = Wait_OK(round);
    std::lock_guard lk(mutex_);
    if (!Current(round))
        return;
    if (ok) {
        ++Block_Count;
        Current_Address = round.address + Boot_Wire::Block_Bytes;
    } else {
        Error_Flag = 1;
        Repeat_Block = true; // the same data at the same address next round
    }
    if (Current_Address > End_Address)
        Finish_Request(Request_End::Completed);
}

void Tarm_SER::Serve_Erase(const Round &round)
{
    Send_Command(round.mem_type, round.address, 0, Boot_Wire::CMD_ERASE);
    bool ok = Wait_OK(round);
    {
        std::lock_guard lk(mutex_);
        if (!Current(round))
            return;
        if (!ok)
            Error_Flag = 1; // an erase is not repeated
    }
    Pause(round, Erase_Pause_Ms);
    std::lock_guard lk(mutex_);
    if (!Current(round))
        return;
    Finish_Request(ok ? Request_End::Completed : Request_End::No_Answer);
}

void Tarm_SER::Serve_Protection(const Round &round)
{
    // Protection_Value is already -1: the request set it.
    Send_Command(round.mem_type, round.address, Boot_Wire::Block_Bytes, Boot_Wire::CMD_READ);
    bool ok = Receive_Data_Block(round);
    std::lock_guard lk(mutex_);
    if (!Current(round))
        return;
    if (!ok)
        Error_Flag = 1;
    // Whatever was decoded; all zero when no reply came.
    uint32_t word = uint32_t{Block_Buffer[0]} << 24 | uint32_t{Block_Buffer[1]} << 16 |
                    uint32_t{Block_Buffer[2]} << 8 | Block_Buffer[3];
    Protection_Value = static_cast<int32_t>(word);
    Finish_Request(ok ? Request_End::Completed : Request_End::No_Answer);
}

// ---- Wire exchanges (link's thread) ----

void Tarm_SER::Send_Command(uint8_t mem_type, uint32_t address, uint16_t length, uint8_t command)
{
    Fill_Command_Frame(Tx_Buffer, mem_type, address, length, command);
    Send_Tx_Buffer();
}

void Tarm_SER::Send_Data_Block(uint8_t mem_type, uint32_t address, uint16_t length)
{
    Fill_Write_Frame(Tx_Buffer, mem_type, address, Block_Buffer.data(), length);
    Send_Tx_Buffer();
}

void Tarm_SER::Send_Tx_Buffer()
{
    // Whatever is left of an earlier answer must not be taken for this one's.
    port_->Discard_Output();
    port_->Discard_Input();
    // A write that times out simply goes unanswered: the reply wait fails.
    port_->Write(Tx_Buffer);
}

std::size_t Tarm_SER::Take_Input()
{
    std::size_t taken = 0;
    char buf[512];
    while (rx_.size() < Receive_Capacity) {
        const std::size_t want = std::min(sizeof buf, Receive_Capacity - rx_.size());
        std::size_t n = port_->Read(buf, want);
        rx_.append(buf, n);
        taken += n;
        if (n < want)
            break; // all there was; asking again would only cost a system call
    }
    return taken;
}

Byte_Port::Wait Tarm_SER::Wait_Input(const Round &round, const Deadline &deadline)
{
    return port_->Wait_Input(deadline, [&] { return Cancelled(round); });
}

bool Tarm_SER::Receive_Data_Block(const Round &round)
{
    Block_Buffer.fill(0);
    Block_Length = 0;
    rx_.clear();
    Deadline budget{std::chrono::milliseconds(reply_budget_ms_.load())};
    bool ok = false;
    for (;;) {
        Take_Input();
        if (rx_.size() >= Boot_Wire::Read_Reply_Chars) {
            // The checksum is always the last two characters received.
            Read_Reply reply = Decode_Read_Reply(rx_);
            Block_Buffer = reply.data;
            Block_Length = static_cast<uint8_t>(reply.length);
            ok = reply.ok;
            break;
        }
        if (budget.expired() || Wait_Input(round, budget) == Byte_Port::Wait::Cancelled)
            break;
    }
    port_->Discard_Input();
    return ok;
}

bool Tarm_SER::Wait_OK(const Round &round)
{
    rx_.clear();
    Deadline budget{std::chrono::milliseconds(ack_budget_ms_.load())};
    while (Take_Input() == 0) {
        if (budget.expired() || Wait_Input(round, budget) == Byte_Port::Wait::Cancelled)
            return false;
    }
    // The device's usual acknowledgement is complete with its last character.
    // Anything else (the first one, another length, other text) is complete
    // once it has stopped growing; the purge before the next frame makes a
    // character that comes later cost a repetition, never a wrong block.
    for (;;) {
        if (ack_shape_.Matches(rx_)) {
            ++acks_at_once_;
            return true;
        }
        if (rx_.size() >= Receive_Capacity)
            break;
        Byte_Port::Wait w = Wait_Input(round, Deadline(std::chrono::milliseconds(Quiet_Ms)));
        if (w == Byte_Port::Wait::Cancelled)
            return false;
        if (w == Byte_Port::Wait::Timeout || Take_Input() == 0)
            break;
    }
    if (!Is_Acknowledgement(rx_))
        return false;
    ack_shape_.Learn(rx_);
    ++acks_after_quiet_;
    return true;
}

void Tarm_SER::Pause(const Round &round, int ms)
{
    std::unique_lock lk(mutex_);
    wake_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return Cancelled(round); });
}
