// An HRESULT in words for the status bar and error nodes: the text skbrow.dll's message table
// gives, else the system's, else the code alone ("0x8ABC0009").
#pragma once

#include <cstdint>
#include <string>

namespace explorer {

std::wstring HresultText(std::int32_t hr);

}  // namespace explorer
