#define QV_SOURCE "qv\\vks\\Status"
#include "qv/vks/Status.h"

#include <new>
#include <objbase.h>

#include "qv/vks/osdep/DebugAssert.h"

namespace qv {
namespace vks {

namespace {

constexpr uint32_t kFail = 0x80004005u;  // E_FAIL

StringBase<>* NewMessage(const StringBase<>& text)
{
    void* memory = CoTaskMemAlloc(sizeof(StringBase<>));
    if (memory == nullptr)
        throw std::bad_alloc();
    try {
        return new (memory) StringBase<>(text);
    } catch (...) {
        // The string was not built, so only its raw memory needs freeing.
        CoTaskMemFree(memory);
        throw;
    }
}

void DeleteMessage(StringBase<>* message) noexcept
{
    if (message != nullptr) {
        message->~StringBase();
        CoTaskMemFree(message);
    }
}

}  // namespace

Status::Status(const Status& other)
    : code_(other.code_),
      message_(nullptr),
      details_(nullptr)
{
    if (other.message_ != nullptr)
        message_ = NewMessage(*other.message_);
}

Status& Status::operator=(const Status& other)
{
    if (this == &other)
        return *this;
    StringBase<>* copy = other.message_ != nullptr ? NewMessage(*other.message_) : nullptr;
    FreeMessage();
    FreeDetails();  // they described the overwritten outcome
    message_ = copy;
    code_ = other.code_;
    return *this;
}

Status::~Status()
{
    FreeDetails();
    FreeMessage();
}

void Status::SetSuccess() noexcept
{
    FreeDetails();
    FreeMessage();
    code_ = 0;
}

uint32_t Status::FailureCode(uint32_t code) noexcept { return static_cast<int32_t>(code) < 0 ? code : kFail; }

void Status::SetFailure(uint32_t code) noexcept
{
    QV_DEBUG_ASSERT(static_cast<int32_t>(code) < 0, "a failure with a code that is not negative");
    FreeMessage();
    code_ = static_cast<int32_t>(FailureCode(code));
}

void Status::SetFailure(uint32_t code, const StringBase<>& message)
{
    QV_DEBUG_ASSERT(static_cast<int32_t>(code) < 0, "a failure with a code that is not negative");
    StringBase<>* copy = NewMessage(message);
    FreeMessage();
    message_ = copy;
    code_ = static_cast<int32_t>(FailureCode(code));
}

void Status::FreeMessage() noexcept
{
    DeleteMessage(message_);
    message_ = nullptr;
}

void Status::FreeDetails() noexcept
{
    if (details_ == nullptr)
        return;
    // Entries are reached through the list, so texts go first, then the array, then the list.
    for (uint32_t i = 0; i < details_->count; ++i)
        DeleteMessage(details_->entries[i].text);
    CoTaskMemFree(details_->entries);
    CoTaskMemFree(details_);
    details_ = nullptr;
}

}  // namespace vks
}  // namespace qv
