#pragma once
#include <string>
#include <string_view>
#include <vector>

// Port and address helpers of the device update dialogs. Plain functions
// without state.

// The serial ports present, probed as COM1..COM256 through the port-name
// resolver beside program_dir: the decimal numbers ("1", "3", "12"),
// ascending, possibly none. A port is present when opening its device
// succeeds or fails with EBUSY or EACCES (held by another program, or no
// permission). Each device is opened non-blocking without becoming the
// controlling terminal and closed at once: nothing is sent and no setting is
// changed.
std::vector<std::string> EnumPorts(const std::string &program_dir);

// EnumPorts beside the running program.
std::vector<std::string> EnumPorts();

// Splits a dotted IPv4 address into its four parts, each trimmed of blanks
// and control characters and kept as written ("010" stays "010"). True when
// there are four parts and each is an integer in 0..255 (a part that is not an
// integer counts as 1000). The parts are set as the split reaches them; after
// a false result the ones already set keep their values, so callers use the
// parts only after a true result.
bool Split_IP_Address(std::string_view address, std::string &part1, std::string &part2, std::string &part3,
                      std::string &part4);
