// IPv4 addresses as velto-node's options and plants write them (A.B.C.D), in the form the
// transport's Endpoint keeps (in_addr.s_addr: the bytes in memory are the address in order).
#pragma once

#include <cstdint>
#include <string>

namespace simnet {

// Four decimal numbers 0-255 without leading zeros, joined by dots, naming an address a client
// can connect to: 0.0.0.0, multicast and the reserved range above it are refused. Throws
// std::invalid_argument with a message that names the text and the reason.
std::uint32_t ParseIPv4Address(const std::string& text);

// "A.B.C.D".
std::string IPv4AddressText(std::uint32_t address);

}  // namespace simnet
