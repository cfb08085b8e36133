// The service query object SKSOCK.dll hands out: the support library's reference counting over
// a ServiceDirectoryQuery, whose fetching thread holds the state, never this object. A new
// object has count 0; the caller adds the first reference.
#pragma once

#include <memory>

#include "platform/sksock/ServiceDirectoryQuery.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/RefCountedImplementation.h"

namespace sksock {

class VeltoServiceQuery final : public qv::vks::RefCountedImplementation<qv::veltoXT::compat::IVeltoServiceQuery,
                                                                         qv::vks::RefCountedThreadSafePolicy> {
public:
    explicit VeltoServiceQuery(std::shared_ptr<ServiceDirectoryQuery> query)
        : query_(std::move(query))
    {
    }

    bool Poll(qv::vks::Status& status) override;
    qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> GetServices(qv::vks::Status& status) override;
    bool Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service, uint32_t protocol,
                uint32_t& ipv4, uint16_t& port) override;
    void RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) override;
    void UnregisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) override;

private:
    ~VeltoServiceQuery() override = default;
    const std::shared_ptr<ServiceDirectoryQuery> query_;
};

}  // namespace sksock
