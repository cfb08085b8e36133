// The library's root object, IVeltoXT4: one per process, alive as long as the library is loaded.
// "GetInterface" hands it out; its references are counted but never destroy it.
#pragma once

#include <atomic>

#include "qv/veltoXT/compat/XTCoreLibrary.h"

namespace qvvxtcor {

class XTCore final : public qv::veltoXT::IVeltoXT4 {
public:
    static XTCore& Instance();

    uint32_t AddRef() override { return ++refs_; }
    // The last client reference closes the kept directory connections (XTDirectoryConnections.h).
    uint32_t Release() override;
    void Reserved2(qv::vks::Status& status) override;
    void Reserved3(qv::vks::Status& status) override;
    void Reserved4(qv::vks::Status& status) override;
    void Reserved5(qv::vks::Status& status) override;
    void Reserved6(qv::vks::Status& status) override;
    void Reserved7(qv::vks::Status& status) override;
    qv::veltoXT::IXTSocket* CreateSocket(const qv::veltoXT::compat::ServiceAddress& address, bool flag,
                                         IUnknown* context, qv::veltoXT::ISocketOwner* owner,
                                         qv::vks::Status& status) override;
    qv::veltoXT::IXTServiceQuery* CreateServiceQuery(const qv::vks::StringBase<>& machine,
                                                     qv::vks::Status& status) override;

private:
    XTCore() = default;
    ~XTCore() = default;
    std::atomic<uint32_t> refs_{1};  // the library's own
};

}  // namespace qvvxtcor
