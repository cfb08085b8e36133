#include "tools/common/ChangeCallback.h"

#include <utility>

namespace toolcommon {

ChangeCallback::ChangeCallback(std::function<void()> changed)
    : changed_(std::move(changed))
{
}

HRESULT STDMETHODCALLTYPE ChangeCallback::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IServerCallBack)) {
        *out = static_cast<IServerCallBack*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ChangeCallback::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE ChangeCallback::Release() { return --refs_; }

HRESULT STDMETHODCALLTYPE ChangeCallback::OnServerChanged()
{
    changed_();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ChangeCallback::SetStatus(std::int32_t) { return S_OK; }

}  // namespace toolcommon
