// Body of the XT DirectoryListing frame: the services of one machine, whichever protocols they
// are offered over.
//   u16 version, u32 count, then count entries of
//   string process, string service, u8 protocols (bit 0: protocol 1, bit 1: protocol 2),
//   u16 port (on the directory's address; the same port serves every protocol offered),
//   u16 list list1, u16 list list2, string text1, string text2, block data
#pragma once

#include <vector>

#include "platform/qvvxtcor/wire/XTFrame.h"
#include "platform/transport/wire/DirectoryListing.h"

namespace qvvxtcor::wire {

using XTDirectoryEntry = transport::wire::DirectoryEntry;

Bytes EncodeXTListing(const std::vector<XTDirectoryEntry>& entries);
// False (out unchanged) when the body is not exactly one listing of a known version.
bool DecodeXTListing(const Bytes& body, std::vector<XTDirectoryEntry>& out);

}  // namespace qvvxtcor::wire
