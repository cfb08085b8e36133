// Body of the Hello frame a client sends first on a service connection: the process and the
// service it means to reach (UTF-8 strings with u32 byte counts).
#pragma once

#include <string>

#include "platform/transport/wire/Frame.h"

namespace transport::wire {

struct ServiceHello {
    std::string process;
    std::string service;
};

Bytes EncodeServiceHello(const ServiceHello& hello);
// False when the body is not exactly one hello.
bool DecodeServiceHello(const Bytes& body, ServiceHello& out);

}  // namespace transport::wire
