// The browser's client callback for a program that owns it: the object lives beside the browser
// it is given to and outlives it, so its reference counts never delete it.
#pragma once

#include <atomic>
#include <functional>

#include "browser/VeltoBrowser.h"

namespace toolcommon {

class ChangeCallback final : public IServerCallBack {
public:
    // changed runs for each OnServerChanged, on a protocol library's thread and possibly while a
    // browse runs on the owner's thread: it only hands the notice on (sets an event, queues a
    // note) and takes no lock that is held across a browse.
    explicit ChangeCallback(std::function<void()> changed);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnServerChanged() override;
    HRESULT STDMETHODCALLTYPE SetStatus(std::int32_t) override;

private:
    const std::function<void()> changed_;
    std::atomic<ULONG> refs_{1};  // the owner's
};

}  // namespace toolcommon
