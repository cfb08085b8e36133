// Operating-system failures: OSException carries the system's error number and text; WinError
// and PosixError map it onto the library's portable error scale.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"
#include "qv/vks/exception/Exception.h"

namespace qv {
namespace vks {
namespace osdep {

class OSException : public exception::Exception {
public:
    OSException();  // "Unknown error", 0
    OSException(const NarrowString& message, uint32_t osError);
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;  // 42
    virtual uint32_t GetOSErrorCode() const noexcept;
    const NarrowString& GetMessageText() const noexcept { return message_; }

protected:
    void SetMessageText(const NarrowString& message) { message_ = message; }

private:
    NarrowString message_;
    uint32_t osError_;
};

// A Windows error; the text comes from the system unless given.
class WinError : public OSException {
public:
    WinError();  // GetLastError() now
    explicit WinError(uint32_t osError);
    WinError(const NarrowString& message, uint32_t osError);
    uint32_t GetErrorCode() const noexcept override;
};

// A C runtime error; the text is strerror's.
class PosixError : public OSException {
public:
    PosixError();  // errno now
    explicit PosixError(int error);
    uint32_t GetErrorCode() const noexcept override;
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
