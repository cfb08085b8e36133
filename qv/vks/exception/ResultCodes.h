// The support library's own result codes: the block 0x8ABC70xx. Each exception class answers
// one of them from GetErrorCode; the others are statuses of the library and its users.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {
namespace exception {

constexpr std::uint32_t kCodeNoManager = 0x8ABC7002u;  // the compatibility layer has no socket manager
constexpr std::uint32_t kCodeOutOfRange = 0x8ABC7007u;
constexpr std::uint32_t kCodeObjectAlreadyExists = 0x8ABC7009u;
constexpr std::uint32_t kCodeNotFound = 0x8ABC700Au;
constexpr std::uint32_t kCodeInvalidOperation = 0x8ABC700Eu;
constexpr std::uint32_t kCodeInvalidArgument = 0x8ABC700Fu;
constexpr std::uint32_t kCodeDeserializationError = 0x8ABC7014u;
constexpr std::uint32_t kCodeBufferOverflow = 0x8ABC7017u;
constexpr std::uint32_t kCodeAccessDenied = 0x8ABC7019u;
constexpr std::uint32_t kCodeNoInterfaceEntry = 0x8ABC7021u;  // a library without the entry point
constexpr std::uint32_t kCodeInvalidLocale = 0x8ABC7024u;
constexpr std::uint32_t kCodeInvalidSequence = 0x8ABC7030u;
constexpr std::uint32_t kCodeBadGuidString = 0x8ABC7032u;
constexpr std::uint32_t kCodeUnableToConvert = 0x8ABC7034u;

}  // namespace exception
}  // namespace vks
}  // namespace qv
