#include "tests/sksock/TestReceiver.h"

#include <algorithm>

namespace sksocktest {

HRESULT STDMETHODCALLTYPE TestReceiver::QueryInterface(REFIID iid, void** out)
{
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoSocketReceiver)) {
        *out = static_cast<IVeltoSocketReceiver*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TestReceiver::AddRef()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ++refs_;
}

// Reaching zero deletes nothing: the test owns the object, and the count exists to be observed.
// The signal wakes WaitForCount.
ULONG STDMETHODCALLTYPE TestReceiver::Release()
{
    ULONG left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        left = --refs_;
    }
    changed_.notify_all();
    return left;
}

void STDMETHODCALLTYPE TestReceiver::OnMessage(const qv::vks::SharedBuffer& message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(message.data(), message.data() + message.size());
        if (keep_ && message.size() <= keepUpTo_)
            kept_.push_back(message);
        threads_.push_back(std::this_thread::get_id());
    }
    changed_.notify_all();
}

void TestReceiver::KeepBuffers(std::size_t upTo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = true;
    keepUpTo_ = upTo;
}

std::vector<std::uint32_t> TestReceiver::KeptCapacities()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> out;
    for (const auto& b : kept_)
        out.push_back(b.capacity());
    return out;
}

std::vector<Bytes> TestReceiver::KeptBuffers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Bytes> out;
    for (const auto& b : kept_)
        out.emplace_back(b.data(), b.data() + b.size());
    return out;
}

void STDMETHODCALLTYPE TestReceiver::OnEvent(int32_t event, int32_t code)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.emplace_back(event, code);
        threads_.push_back(std::this_thread::get_id());
    }
    changed_.notify_all();
}

// Leaves no trace: CalledOn does not see the threads of these calls.
void STDMETHODCALLTYPE TestReceiver::OnNotify(int32_t) {}

bool TestReceiver::WaitForEvent(int32_t event, int32_t* code)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto found = [&] {
        return std::find_if(events_.begin(), events_.end(),
                            [&](const std::pair<int32_t, int32_t>& e) { return e.first == event; }) != events_.end();
    };
    if (!changed_.wait_for(lock, kWaitLimit, found))
        return false;
    // Still under the lock of the wait. The first match counts: with (2, 5) and (2, 7) recorded,
    // event 2 yields 5. Events are not consumed, so asking again succeeds at once.
    if (code != nullptr)
        *code = std::find_if(events_.begin(), events_.end(), [&](const std::pair<int32_t, int32_t>& e) {
                    return e.first == event;
                })->second;
    return true;
}

bool TestReceiver::WaitForMessages(std::size_t count)
{
    // Counts from construction, not from this call.
    return Wait([&] { return messages_.size() >= count; });
}

bool TestReceiver::WaitForCount(ULONG count)
{
    return Wait([&] { return refs_ == count; });
}

std::vector<std::pair<int32_t, int32_t>> TestReceiver::Events()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<Bytes> TestReceiver::Messages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool TestReceiver::CalledOn(std::thread::id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(threads_.begin(), threads_.end(), id) != threads_.end();
}

ULONG TestReceiver::Count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return refs_;
}

}  // namespace sksocktest
