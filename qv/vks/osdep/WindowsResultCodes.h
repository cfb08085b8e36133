// The generic Windows HRESULTs the system answers, as the u32 codes of a Status or an
// exception (windows.h gives them as HRESULT, and not every file includes it).
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

constexpr std::uint32_t kCodeNotImplemented = 0x80004001u;  // E_NOTIMPL
constexpr std::uint32_t kCodeNoInterface = 0x80004002u;     // E_NOINTERFACE
constexpr std::uint32_t kCodeAbort = 0x80004004u;           // E_ABORT
constexpr std::uint32_t kCodeFail = 0x80004005u;            // E_FAIL
constexpr std::uint32_t kCodeAccessDeniedOS = 0x80070005u;  // E_ACCESSDENIED

}  // namespace osdep
}  // namespace vks
}  // namespace qv
