// Text helpers of qvvxtcor.dll: UTF-8 and UTF-16 conversion and name comparison (the
// transport's), the support library's strings, the host's name.
#pragma once

#include <string>

#include "platform/transport/SameName.h"
#include "platform/transport/Utf8Conversion.h"
#include "qv/vks/StringBase.h"

namespace qvvxtcor {

using transport::SameName;
using transport::Utf8ToWide;
using transport::WideToUtf8;

std::wstring Wide(const qv::vks::StringBase<>& s);
qv::vks::StringBase<> Text(const std::wstring& s);
qv::vks::StringBase<> TextFromUtf8(const std::string& utf8);
// The host's network name, or empty when it cannot be read.
std::wstring HostNetworkName();

}  // namespace qvvxtcor
