// The result record passed by reference as the last argument of compatibility-layer and
// protocol-library operations. code: 0 success, negative failure. The message and the detail
// list are owned by the record and live in COM task-allocator memory, so the record may be
// filled on one side of a module boundary and released on the other.
#pragma once

#include <cstdint>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

struct StatusDetail {
    StringBase<>* text;
};

// A list of detail entries; this system never fills one but frees what it finds.
struct StatusDetailList {
    uint32_t count;
    StatusDetail* entries;
};

class Status {
public:
    Status() noexcept
        : code_(0),
          message_(nullptr),
          details_(nullptr)
    {
    }
    Status(const Status& other);
    Status& operator=(const Status& other);
    ~Status();

    // Code 0; frees the detail list and the message.
    void SetSuccess() noexcept;
    // Stores code and frees any previous message. A failure is always negative: a code of 0 or
    // above, which would read as success, is a caller's mistake (a debug assertion in Debug
    // builds) and is stored as E_FAIL.
    void SetFailure(uint32_t code) noexcept;
    void SetFailure(uint32_t code, const StringBase<>& message);

    // The code SetFailure stores: a negative code as it is, any other E_FAIL. For callers whose
    // code may be on the portable error scale (ExceptionToErrorCode of an operating-system
    // error or of bad_alloc), to map it on purpose.
    static uint32_t FailureCode(uint32_t code) noexcept;

    int32_t Code() const noexcept { return code_; }
    bool Failed() const noexcept { return code_ < 0; }
    bool Succeeded() const noexcept { return code_ >= 0; }
    // Null when there is none.
    const StringBase<>* Message() const noexcept { return message_; }
    const StatusDetailList* Details() const noexcept { return details_; }

private:
    void FreeMessage() noexcept;
    void FreeDetails() noexcept;

    int32_t code_;
    StringBase<>* message_;
    StatusDetailList* details_;
};

}  // namespace vks
}  // namespace qv
