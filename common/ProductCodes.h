#pragma once
// The code by which the Ethernet update tool recognises a device of this
// product family before it writes to it: "0x" and three upper-case
// hexadecimal digits. The configurator writes it into Netprog.xml; the
// stand-in of the tool checks it.
inline constexpr const char *Eth_Protection_Code = "0x915";
