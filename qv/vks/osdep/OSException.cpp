/*
 * Turns Windows and C runtime error numbers into exceptions that keep the original number and a
 * readable text. The base class stores both, and the derived classes fetch the text and translate
 * the number into the library's code on each GetErrorCode() call. A number without a mapping
 * becomes 42, so the original number is the more precise one for diagnosis.
 */
#include "qv/vks/osdep/OSException.h"

#include <cerrno>
#include <cstring>
#include <windows.h>

#include "qv/vks/osdep/WindowsResultCodes.h"

namespace qv {
namespace vks {
namespace osdep {

namespace {

// The system's text for a Windows error, ending before the character that precedes the first
// carriage return (so "text.\r\n" becomes "text"); "Unknown error" when there is none.
NarrowString SystemMessage(uint32_t osError)
{
    char* buffer = nullptr;
    // With the allocate flag the function stores a new buffer's address through the pointer, hence
    // the cast. Ignoring inserts matters because no arguments are supplied for placeholders such
    // as %1.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                       nullptr, osError, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return NarrowString("Unknown error");
    // Frees the system's buffer on every way out, including an exception while the result is being
    // built.
    struct LocalBuffer {
        char* p;
        ~LocalBuffer() { LocalFree(p); }
    } owner{buffer};
    uint32_t end = static_cast<uint32_t>(length);
    for (uint32_t i = 0; i < length; ++i) {
        if (buffer[i] == '\r') {
            // A carriage return at index 0 is handled apart, since 0 - 1 would wrap to a huge
            // length.
            end = i == 0 ? 0 : i - 1;
            break;
        }
    }
    return NarrowString(buffer, end);
}

}  // namespace

OSException::OSException()
    : message_("Unknown error"),
      osError_(0)
{
}
OSException::OSException(const NarrowString& message, uint32_t osError)
    : message_(message),
      osError_(osError)
{
}
const char* OSException::what() const noexcept { return message_.c_str(); }
uint32_t OSException::GetErrorCode() const noexcept { return 42; }
uint32_t OSException::GetOSErrorCode() const noexcept { return osError_; }

// The error number is read as the delegation's argument, before FormatMessageA runs and can
// replace the thread's last error.
WinError::WinError()
    : WinError(static_cast<uint32_t>(GetLastError()))
{
}
WinError::WinError(uint32_t osError)
    : OSException(SystemMessage(osError), osError)
{
}
WinError::WinError(const NarrowString& message, uint32_t osError)
    : OSException(message, osError)
{
}

uint32_t WinError::GetErrorCode() const noexcept
{
    switch (GetOSErrorCode()) {
    case 0:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return 7;
    case ERROR_TOO_MANY_OPEN_FILES:
        return 11;
    case ERROR_ACCESS_DENIED:
        return kCodeAccessDeniedOS;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
        return 1;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return 2;
    case ERROR_BAD_FORMAT:
        return 23;
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return 8;
    case ERROR_BAD_UNIT:
        return 37;
    case ERROR_CRC:
        // The negative code is carried in an unsigned type as 4294966788; converting it back to a
        // signed 32-bit value gives -508.
        return static_cast<uint32_t>(-508);
    case ERROR_HANDLE_EOF:
        return 4;
    case ERROR_HANDLE_DISK_FULL:
        return 9;
    case ERROR_FILE_EXISTS:
        return static_cast<uint32_t>(-98);
    default:
        return 42;
    }
}

PosixError::PosixError()
    : PosixError(errno)
{
}
PosixError::PosixError(int error)
    : OSException(NarrowString(std::strerror(error)), static_cast<uint32_t>(error))
{
}

// The Windows table cannot be shared, because the numbers overlap: 5 is EIO here but
// ERROR_ACCESS_DENIED there.
uint32_t PosixError::GetErrorCode() const noexcept
{
    switch (GetOSErrorCode()) {
    case 0:
        return 0;
    case ENOENT:
        return 7;
    default:
        return 42;
    }
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
