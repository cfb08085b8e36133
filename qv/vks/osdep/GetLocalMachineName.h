#pragma once

#include <cstddef>

#include "qv/vks/StringBase.h"

// The name under which the local machine is listed and compared.
namespace qv {
namespace vks {
namespace osdep {

// The local machine's name, worked out by the first caller (GetHostName) and never again.
// Any thread may call it; the reference stays valid until the process ends.
const StringBase<>& GetLocalMachineName();

// The name worked out afresh: the registry setting "Velto" / "MachineName" exactly as stored,
// else the first word of the host's network name, else of its NetBIOS computer name, else
// "localhost". Never raises except std::bad_alloc.
StringBase<> GetHostName();

// True, with out set, when the string value "MachineName" of the key "Velto" could be read.
bool ReadMachineNameSetting(StringBase<>& out);

namespace detail {
// The first word of the size bytes at text: leading spaces and tabs skipped, ended by a space,
// a tab, a NUL or the end; converted from the ANSI code page.
StringBase<> FirstNameToken(const char* text, size_t size);
}  // namespace detail

}  // namespace osdep
}  // namespace vks
}  // namespace qv
