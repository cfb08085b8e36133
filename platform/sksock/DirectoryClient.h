// One question to a machine's service directory: DirectoryQuery, then the listing, over the
// connection the library keeps to that directory or a new one (platform/transport/AskDirectory.h).
// Every listing received is stored in DirectoryAnswers; a failure forgets the stored one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/DirectoryListing.h"

namespace sksock {

// 0 and the listing, or the failure: kTimeout when the directory does not answer within
// timeoutMs, kProtocolError for a malformed answer, or a socket error.
std::int32_t FetchDirectory(const transport::Endpoint& directory, std::uint32_t timeoutMs,
                            std::vector<transport::wire::DirectoryEntry>& out);

}  // namespace sksock
