// Text helpers of SKSOCK.dll: UTF-8 (the network map and the wire) to and from UTF-16 and the
// case-insensitive comparison under which machine, process and service names are equal (both the
// transport's), the ANSI form of a name, and the host's name.
#pragma once

#include <string>

#include "platform/transport/SameName.h"
#include "platform/transport/Utf8Conversion.h"

namespace sksock {

using transport::SameName;
using transport::Utf8ToWide;
using transport::WideToUtf8;

// The name in the ANSI code page; false when it cannot be converted exactly.
bool WideToAnsi(const std::wstring& wide, std::string& out);
// The host's network name (first token of gethostname), empty when it has none.
std::wstring HostNetworkName();

}  // namespace sksock
