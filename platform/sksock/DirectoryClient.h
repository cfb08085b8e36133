// One question to a machine's service directory: connect, send DirectoryQuery, read the listing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/DirectoryListing.h"

namespace sksock {

// 0 and the listing, or the failure: kTimeout when the directory does not answer within
// timeoutMs in all, kProtocolError for a malformed answer, or a socket error.
std::int32_t FetchDirectory(const transport::Endpoint& directory, std::uint32_t timeoutMs,
                            std::vector<transport::wire::DirectoryEntry>& out);

}  // namespace sksock
