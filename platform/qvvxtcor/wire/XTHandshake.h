// Bodies of the XT handshake frames.
//   Hello:  u16 version, string process, string service
//   Accept: u16 version
//   Reject: u32 code (an HRESULT saying why)
//   DirectoryQuery: u16 version
// (strings: u32 byte count and UTF-8; numbers little-endian).
#pragma once

#include <cstdint>
#include <string>

#include "platform/qvvxtcor/wire/XTFrame.h"

namespace qvvxtcor::wire {

constexpr std::uint16_t kXTWireVersion = 1;

// Why a service refuses a hello: it is not the service named, or it does not offer XT.
constexpr std::uint32_t kRejectNoSuchService = 0x8ABC5006u;

struct XTHello {
    std::uint16_t version = kXTWireVersion;
    std::string process;
    std::string service;
};

Bytes EncodeXTHello(const XTHello& hello);
// False when the body is not exactly one hello.
bool DecodeXTHello(const Bytes& body, XTHello& out);
Bytes EncodeU16Body(std::uint16_t value);
Bytes EncodeU32Body(std::uint32_t value);
// False when the body is not exactly one number of that size.
bool DecodeU16Body(const Bytes& body, std::uint16_t& out);
bool DecodeU32Body(const Bytes& body, std::uint32_t& out);

}  // namespace qvvxtcor::wire
