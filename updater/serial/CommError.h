#pragma once
#include <stdexcept>
#include <string>

// Failure of the serial port component. The message is the fault's text
// followed by " (Error: <code>) ", trailing blank included; the code is the
// system's errno, or -1 where the component found the fault itself.
class ECommError : public std::runtime_error
{
  public:
    ECommError(const std::string &text, int code);

    int Error_Code() const { return code_; }
    // The fault's text without the code.
    const std::string &Text() const { return text_; }

  private:
    std::string text_;
    int code_;
};

// The component's fault texts.
namespace Comm_Text
{
inline constexpr const char *Port_Assigned = "Port already assigned (open)";
inline constexpr const char *Access_Device = "Error accessing specified device";
inline constexpr const char *Invalid_Handle = "Invalid device handle, access denied";
inline constexpr const char *Init_Buffers = "Error initializing Read/Write Buffers";
inline constexpr const char *Update_Timeouts = "Error updating CommTimeouts";
inline constexpr const char *Update_Dcb = "Error updating DataControlBlock";
inline constexpr const char *Write_Error = "Write error";
inline constexpr const char *Read_Error = "Read error";
inline constexpr const char *Not_Open = "Port not open, unable to complete operation";
inline constexpr const char *Escape_Failure = "EscapeCommFunction failure";
} // namespace Comm_Text
