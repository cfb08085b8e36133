// The directory entry of a service offered over protocol 1 (names compared as on the wire).
#pragma once

#include <string>
#include <vector>

#include "platform/transport/wire/DirectoryListing.h"

namespace sksock {

const transport::wire::DirectoryEntry* FindLegacyService(const std::vector<transport::wire::DirectoryEntry>& entries,
                                                         const std::wstring& process, const std::wstring& service);

}  // namespace sksock
