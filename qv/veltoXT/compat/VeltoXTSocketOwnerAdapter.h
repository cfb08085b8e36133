// The XT library's view of an XT adapter: an ISocketOwner embedded in its T, sharing T's
// reference count, so that the library's references keep the whole adapter alive. Every report
// goes to T.
//
// Threads: the library calls it on its own threads, holding a reference through AddRef for the
// call. T takes its parent socket's lock, which the socket leaves (every level) around its own
// owner's callback, so a report may block in the owner without holding the socket.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/XTCoreLibrary.h"

namespace qv {
namespace veltoXT {
namespace compat {

// T provides AddRef, Release, OnXTMessage (slot 2's arguments) and OnXTStateChange (slot 3's).
template <class T>
class VeltoXTSocketOwnerAdapter final : public qv::veltoXT::ISocketOwner {
public:
    explicit VeltoXTSocketOwnerAdapter(T& target) noexcept
        : target_(&target)
    {
    }
    VeltoXTSocketOwnerAdapter(const VeltoXTSocketOwnerAdapter&) = delete;
    VeltoXTSocketOwnerAdapter& operator=(const VeltoXTSocketOwnerAdapter&) = delete;

    std::uint32_t AddRef() override { return target_->AddRef(); }
    std::uint32_t Release() override { return target_->Release(); }
    void OnMessage(std::uint8_t type, std::uintptr_t value, const BufferView& data, qv::vks::Status& status) override
    {
        target_->OnXTMessage(type, value, data, status);
    }
    void OnStateChange(std::uint32_t state, qv::vks::Status stateStatus, qv::vks::Status& status) override
    {
        target_->OnXTStateChange(state, stateStatus, status);
    }
    void OnNotify(std::uintptr_t, qv::vks::Status& status) override { status.SetSuccess(); }
    // Ends with its T, never through the library.
    ~VeltoXTSocketOwnerAdapter() override = default;

private:
    T* target_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
