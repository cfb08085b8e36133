// A faulty XT core library, for the cases our real one never shows. Built twice, each copy named
// qvvxtcor.dll in a folder of its own:
//   FAKE_XT_WRONG_OBJECT  "GetInterface" succeeds with an object that is no IVeltoXT4;
//   FAKE_XT_NO_QUERY      an IVeltoXT4 whose service queries never come (slot 9 answers none).
#include <windows.h>

#include <cstdint>

#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/Status.h"

namespace {

constexpr std::uint32_t kFail = 0x80004005u;

// Lives as long as the module; the counts only have to stay above zero.
class NotXT final : public qv::vks::IRefCounted {
public:
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    virtual void Unrelated() {}
};

class NoQueryXT final : public qv::veltoXT::IVeltoXT4 {
public:
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    void Reserved2(qv::vks::Status& status) override { status.SetFailure(kFail); }
    void Reserved3(qv::vks::Status& status) override { status.SetFailure(kFail); }
    void Reserved4(qv::vks::Status& status) override { status.SetFailure(kFail); }
    void Reserved5(qv::vks::Status& status) override { status.SetFailure(kFail); }
    void Reserved6(qv::vks::Status& status) override { status.SetFailure(kFail); }
    void Reserved7(qv::vks::Status& status) override { status.SetFailure(kFail); }
    qv::veltoXT::IXTSocket* CreateSocket(const qv::veltoXT::compat::ServiceAddress&, bool, IUnknown*,
                                         qv::veltoXT::ISocketOwner*, qv::vks::Status& status) override
    {
        status.SetFailure(kFail);
        return nullptr;
    }
    qv::veltoXT::IXTServiceQuery* CreateServiceQuery(const qv::vks::StringBase<>&, qv::vks::Status& status) override
    {
        status.SetFailure(kFail);
        return nullptr;
    }
};

}  // namespace

extern "C" __declspec(dllexport) qv::vks::IRefCounted* GetInterface(std::uint32_t, qv::vks::Status* status)
{
#if defined(FAKE_XT_WRONG_OBJECT)
    static NotXT object;
#else
    static NoQueryXT object;
#endif
    status->SetSuccess();
    return &object;
}
