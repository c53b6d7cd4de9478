#pragma once
// The boot-loader link: a worker thread that owns the serial port and serves
// one request at a time (read the protection word, read an area into a file,
// write a file into an area, erase the external memory).
//
// Threads. The window's thread calls the request operations and reads the
// public atomic fields at any time (from a timer, say). The link's thread is
// the only user of the port and of its frame and block buffers. A request
// fills every field it needs and stores Link_State last; the link reads the
// other fields only after it has seen the new state. The data file is shared
// under a lock that neither side holds across a wire exchange, so a request,
// Stop_Transfer or a cancel never waits for a reply.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AckShape.h"
#include "BootFrame.h"
#include "BytePort.h"
#include "DataFile.h"
#include "LinkResult.h"
#include "MemoryMap.h"

class Tarm_SER
{
  public:
    // Wire timing. A read reply must be complete within the reply budget; an
    // acknowledgement must begin within the acknowledgement budget (an erase
    // may take that long). It is complete as soon as it matches the device's
    // acknowledgement learned from an earlier one (Ack_Shape), and otherwise
    // once the line has been quiet for Quiet_Ms.
    static constexpr int Default_Reply_Budget_Ms = 500;
    static constexpr int Default_Ack_Budget_Ms = 11000;
    static constexpr int Quiet_Ms = 10;
    static constexpr int Retry_Pause_Ms = 10; // before a failed read block is asked for again
    static constexpr int Erase_Pause_Ms = 30; // after an erase exchange
    // Characters taken for one reply; the rest is discarded.
    static constexpr std::size_t Receive_Capacity = 4096;

    // port: the line to the device, closed; the link opens it on its own
    // thread and owns it from here on.
    explicit Tarm_SER(std::unique_ptr<Byte_Port> port);
    // Stops the thread (a write under way ends within its 1000 ms time-out)
    // and closes the port and the data file.
    ~Tarm_SER();
    Tarm_SER(const Tarm_SER &) = delete;
    Tarm_SER &operator=(const Tarm_SER &) = delete;

    // Serial device name ("\\.\COM3", "COM3" or a device path), for messages;
    // set before Start.
    std::string Port_Name;
    // Path of the file of the next read or write request; set before the request.
    std::string Data_File_Name;

    // Starts the link's thread: it opens the port (Open_Port), then serves
    // requests until the object is destroyed. Call once.
    void Start();

    // Request operations, window's thread. Each returns Request_Started,
    // Request_Busy or Request_File_Error; the writes also Request_Too_Long.
    // area: 0..2 (Prog_Firmware, Prog_Project, Prog_Area_3); page: 0..1
    // (Ext_PG, Ext_Var); any other index throws std::invalid_argument.
    // length: bytes to read, 0 for the whole area or page. file_length
    // receives the length of the file to write, and is left untouched when
    // the request is refused.
    int Start_Read_Protection();
    int Start_Read_Prog(int area, uint32_t length);
    int Start_Read_Ext(int page, uint32_t length);
    int Start_Write_Prog(int area, uint32_t &file_length);
    int Start_Write_Ext(int page, uint32_t &file_length);
    int Start_Erase_Ext();
    // Ends any request at once: closes the data file and sets Link_State to
    // idle. The link drops the result of a block it was exchanging. A request
    // that was still running ends as why says.
    void Stop_Transfer(Request_End why = Request_End::Cancelled);

    // Budgets of the reply waits, any thread, taken at the next reply. The
    // defaults suit the device; a test on a loaded machine raises them so
    // that a simulator that was not scheduled in time is not taken for a
    // lost reply.
    void Set_Reply_Budget_Ms(int ms);
    void Set_Ack_Budget_Ms(int ms);

    // Text of the most recent failure (port not opened, serial port error
    // during a request, data file error); empty when there was none.
    // Any thread.
    std::string Last_Error() const;

    // How the last request ended; Running while it is served. A request
    // cancelled by setting Link_State to idle reads as Cancelled. Any thread.
    Link_Result Result() const;

    // How acknowledgements were taken since the link started: at once, as
    // the learned one, or after the quiet interval. Any thread.
    struct Ack_Counts {
        uint64_t at_once = 0;
        uint64_t after_quiet = 0;
    };
    Ack_Counts Acknowledgements() const { return {acks_at_once_.load(), acks_after_quiet_.load()}; }

    // The port, for inspection. Not for use while requests run.
    const Byte_Port &Port() const { return *port_; }

    // Fields the window reads without locking. Link_State may also be set
    // to LS_IDLE directly to cancel; the link then drops the block it was
    // exchanging and closes the data file itself.
    std::atomic<int32_t> Port_Open{0}; // 1: port opened and DTR raised
    std::atomic<int32_t> Link_State{LS_IDLE};
    std::atomic<int32_t> Block_Count{0};   // blocks done in the current request
    std::atomic<uint8_t> Error_Flag{0};    // 1: an exchange of the current request failed
    std::atomic<bool> Repeat_Block{false}; // the next write block is the failed one again
    std::atomic<uint8_t> Mem_Type{0};      // Boot_Wire::MEM_PROG or MEM_EXT
    std::atomic<uint32_t> Start_Address{0};
    std::atomic<uint32_t> Current_Address{0}; // address of the next block
    std::atomic<uint32_t> End_Address{0};     // the request ends when Current_Address exceeds it
    std::atomic<int32_t> Protection_Value{0}; // -1 while a protection read is under way

  private:
    // What the link serves in one round, taken under the lock.
    struct Round {
        int32_t state;
        uint64_t generation;
        uint8_t mem_type;
        uint32_t address;
    };
    void Run();
    void Open_Port();
    bool Next_Round(Round &round);
    void Serve(const Round &round);
    void Serve_Read(const Round &round);
    void Serve_Write(const Round &round);
    void Serve_Erase(const Round &round);
    void Serve_Protection(const Round &round);
    // Under the lock: the round's request is still the one being served.
    bool Current(const Round &round) const;
    bool Cancelled(const Round &round) const;
    // Under the lock: the request ends as end says; its file is closed.
    void Finish_Request(Request_End end, const Failure_Cause &cause = {});
    void Fail_Request(const Round &round, Request_End end, const Failure_Cause &cause);

    void Send_Command(uint8_t mem_type, uint32_t address, uint16_t length, uint8_t command);
    void Send_Data_Block(uint8_t mem_type, uint32_t address, uint16_t length);
    bool Receive_Data_Block(const Round &round);
    bool Wait_OK(const Round &round);
    void Send_Tx_Buffer();
    // Appends what the port holds to rx_ (up to Receive_Capacity); the count taken.
    std::size_t Take_Input();
    Byte_Port::Wait Wait_Input(const Round &round, const Deadline &deadline);
    // Pauses ms unless the request is cancelled or the link stops.
    void Pause(const Round &round, int ms);

    int Start_Read(const Mem_Area *area, uint32_t length);
    int Start_Write(const Mem_Area *area, uint32_t &file_length);
    // Under the lock: hands the request over (fields, generation, state last).
    void Hand_Over(int32_t state);
    void Record_Error(const std::string &text);

    // Link's thread only, once Start has run.
    std::unique_ptr<Byte_Port> port_;
    std::string Tx_Buffer;     // the outgoing frame
    Block_Data Block_Buffer{}; // the current data block
    uint8_t Block_Length = 0;  // bytes decoded from the last read reply
    std::string rx_;           // characters received for the current reply
    Ack_Shape ack_shape_;      // the device's acknowledgement, once one was taken whole
    std::atomic<uint64_t> acks_at_once_{0};
    std::atomic<uint64_t> acks_after_quiet_{0};

    // Shared under mutex_: the data file, the request generation, the wake-up.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    ::Data_File Data_File;
    std::string file_path_;               // path Data_File was opened with, for messages
    Link_Result result_;                  // of the last request
    Failure_Cause unsaved_;               // a read block that could not be saved, why
    std::atomic<uint64_t> generation_{0}; // bumped by every request that starts
    std::atomic<bool> stopping_{false};

    std::atomic<int> reply_budget_ms_{Default_Reply_Budget_Ms};
    std::atomic<int> ack_budget_ms_{Default_Ack_Budget_Ms};

    mutable std::mutex error_mutex_;
    std::string last_error_;
    Failure_Cause open_error_; // why the port could not be opened; link's thread only

    std::thread thread_;
};
