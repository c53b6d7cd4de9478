#pragma once
// Low latency for a serial device: many USB adapters hold short replies back
// for their latency timer (16 ms on common chips), which a protocol of short
// answers pays on every block. Asked for when the port opens; a device that
// has no such notion (a board UART without it, a pseudo-terminal) is left as
// it is and nothing is said.
#include <string>

enum class Latency_State {
    Unsupported, // the driver knows no low-latency mode: nothing was changed
    Low,         // low latency is on (set now, or it already was)
    Refused,     // the driver has it, but it could not be switched on
};

struct Latency_Outcome {
    Latency_State state = Latency_State::Unsupported;
    // Refused: what was tried and what the system said, in plain words.
    std::string reason;
};

// fd: the open terminal; device_path: the path it was opened by (links are
// followed to find the device's name in sysfs). First the driver's serial
// flags (TIOCGSERIAL / TIOCSSERIAL with ASYNC_LOW_LATENCY, read back to see
// that it held), then the adapter's latency_timer under
// sysfs_root/class/tty/<name>/device/, set to 1 ms when it is higher.
Latency_Outcome Request_Low_Latency(int fd, const std::string &device_path,
                                    const std::string &sysfs_root = "/sys");
