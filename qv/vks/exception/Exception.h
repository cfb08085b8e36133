// The support library's exception family. Every raise site records its source file and line
// (see Raise.h); GetErrorCode gives the 32-bit code that boundaries hand to their callers.
#pragma once

#include <cstdint>
#include <exception>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {
namespace exception {

class Exception : public std::exception {
public:
    Exception() noexcept
        : line_(0),
          file_(nullptr)
    {
    }
    Exception(const Exception& other) noexcept = default;
    Exception& operator=(const Exception& other) noexcept = default;
    ~Exception() override;

    const char* what() const noexcept override;
    virtual uint32_t GetErrorCode() const noexcept;

    // The raise site: file is static text and is never freed.
    void SetPosition(const char* file, uint32_t line) noexcept
    {
        file_ = file;
        line_ = line;
    }
    const char* GetFile() const noexcept { return file_; }
    uint32_t GetLine() const noexcept { return line_; }

private:
    uint32_t line_;
    const char* file_;
};

class OutOfRange : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

// "Out of range: " followed by the detail text.
class OutOfRange2 : public OutOfRange {
public:
    OutOfRange2();
    explicit OutOfRange2(const NarrowString& detail);
    const char* what() const noexcept override;
    const NarrowString& GetMessageText() const noexcept { return message_; }

private:
    NarrowString message_;
};

class ObjectAlreadyExists : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class NotFound : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

// "Not found: " followed by the detail text.
class NotFound2 : public NotFound {
public:
    NotFound2();
    explicit NotFound2(const NarrowString& detail);
    const char* what() const noexcept override;
    const NarrowString& GetMessageText() const noexcept { return message_; }

private:
    NarrowString message_;
};

class InvalidOperation : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class InvalidArgument : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class DeserializationError : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class BufferOverflow : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

// "Access denied: " followed by the detail, converted to the ANSI code page.
class AccessDenied : public Exception {
public:
    AccessDenied();
    explicit AccessDenied(const StringBase<>& detail);
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
    const NarrowString& GetMessageText() const noexcept { return message_; }

private:
    NarrowString message_;
};

class InvalidLocale : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class InvalidSequence : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class BadGuidString : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class UnableToConvert : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

class NotImplemented : public Exception {
public:
    const char* what() const noexcept override;
    uint32_t GetErrorCode() const noexcept override;
};

// Raised by VarData's text conversion; deliberately outside the Exception family, so it has
// no error code of its own (ExceptionToErrorCode maps it to E_FAIL).
class TypeErrorException : public std::exception {
public:
    const char* what() const noexcept override;
};

}  // namespace exception
}  // namespace vks
}  // namespace qv
