/*
 * Supplies the texts and 32-bit codes of the exception classes. Classes with a fixed text return a
 * literal; those that carry a detail build the whole message once in the constructor, so what()
 * only hands out a pointer to it. OutOfRange2 and NotFound2 override the text but not the code, so
 * a caller that sees only the code cannot tell them from their bases.
 */
#include "qv/vks/exception/Exception.h"

#include "qv/vks/exception/ResultCodes.h"
#include "qv/vks/osdep/WindowsResultCodes.h"

namespace qv {
namespace vks {
namespace exception {

namespace {

// Copies the prefix and appends the detail, so "Not found: " with "key" gives "Not found: key".
NarrowString WithPrefix(const char* prefix, const NarrowString& detail)
{
    NarrowString text(prefix);
    text.append(detail);
    return text;
}

}  // namespace

Exception::~Exception() = default;
const char* Exception::what() const noexcept { return "unspecified exception"; }
// The fallback code, with all bits set, for an object of the base class or a derived class that
// does not override this.
uint32_t Exception::GetErrorCode() const noexcept { return 0xFFFFFFFFu; }

const char* OutOfRange::what() const noexcept { return "Out of range"; }
uint32_t OutOfRange::GetErrorCode() const noexcept { return kCodeOutOfRange; }

// Without a detail the text simply ends after the colon and space.
OutOfRange2::OutOfRange2()
    : message_("Out of range: ")
{
}
OutOfRange2::OutOfRange2(const NarrowString& detail)
    : message_(WithPrefix("Out of range: ", detail))
{
}
// The pointer leads into message_, so it is good only while this exception object lives; copy the
// text to keep it beyond the handler.
const char* OutOfRange2::what() const noexcept { return message_.c_str(); }

const char* ObjectAlreadyExists::what() const noexcept { return "Object already exists"; }
uint32_t ObjectAlreadyExists::GetErrorCode() const noexcept { return kCodeObjectAlreadyExists; }

const char* NotFound::what() const noexcept { return "Not found"; }
uint32_t NotFound::GetErrorCode() const noexcept { return kCodeNotFound; }

NotFound2::NotFound2()
    : message_("Not found: ")
{
}
NotFound2::NotFound2(const NarrowString& detail)
    : message_(WithPrefix("Not found: ", detail))
{
}
const char* NotFound2::what() const noexcept { return message_.c_str(); }

const char* InvalidOperation::what() const noexcept { return "Invalid operation"; }
uint32_t InvalidOperation::GetErrorCode() const noexcept { return kCodeInvalidOperation; }

const char* InvalidArgument::what() const noexcept { return "Invalid argument(s)"; }
uint32_t InvalidArgument::GetErrorCode() const noexcept { return kCodeInvalidArgument; }

const char* DeserializationError::what() const noexcept { return "Failed to deserialize"; }
uint32_t DeserializationError::GetErrorCode() const noexcept { return kCodeDeserializationError; }

const char* BufferOverflow::what() const noexcept { return "Buffer overflowed"; }
uint32_t BufferOverflow::GetErrorCode() const noexcept { return kCodeBufferOverflow; }

AccessDenied::AccessDenied()
    : message_("Access denied: ")
{
}
// The detail arrives as wide text and is narrowed first, because the message is stored and
// returned as 8-bit text.
AccessDenied::AccessDenied(const StringBase<>& detail)
    : message_(WithPrefix("Access denied: ", NarrowString(detail)))
{
}
const char* AccessDenied::what() const noexcept { return message_.c_str(); }
uint32_t AccessDenied::GetErrorCode() const noexcept { return kCodeAccessDenied; }

const char* InvalidLocale::what() const noexcept { return "Invalid locale"; }
uint32_t InvalidLocale::GetErrorCode() const noexcept { return kCodeInvalidLocale; }

const char* InvalidSequence::what() const noexcept { return "Invalid UTF8 encoding sequence"; }
uint32_t InvalidSequence::GetErrorCode() const noexcept { return kCodeInvalidSequence; }

const char* BadGuidString::what() const noexcept { return "Badly formatted Guid string."; }
uint32_t BadGuidString::GetErrorCode() const noexcept { return kCodeBadGuidString; }

const char* UnableToConvert::what() const noexcept { return "Unable to convert."; }
uint32_t UnableToConvert::GetErrorCode() const noexcept { return kCodeUnableToConvert; }

const char* NotImplemented::what() const noexcept { return "Not implemented"; }
// Uses a code from the Windows result codes, not one from the library's own block.
uint32_t NotImplemented::GetErrorCode() const noexcept { return osdep::kCodeNotImplemented; }

// This class has no SetPosition, so QV_RAISE does not compile with it; it has to be thrown
// directly and carries no raise site.
const char* TypeErrorException::what() const noexcept { return "VarData type error"; }

}  // namespace exception
}  // namespace vks
}  // namespace qv
