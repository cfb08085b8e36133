// The owner that a BrowserConn gives each socket it makes: forwards the socket's reports to the
// connection, naming the socket they came from, so that the connection can refuse what a socket
// it has dropped still delivers (a delivery already under way when the socket was closed).
//
// Threads: called by the socket as an ISocketOwner is (see ISocketOwner.h).
// Ownership: the socket holds the sink; the sink holds a reference to its connection until it is
// destroyed, as the socket would hold the connection itself.
#pragma once

#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"

namespace skbrow {

class BrowserConn;

class BrowserConnSink final
    : public qv::vks::RefCountedImplementation<qv::veltoXT::compat::ISocketOwner, qv::vks::RefCountedThreadSafePolicy> {
public:
    explicit BrowserConnSink(BrowserConn& conn);

    void OnReceive(const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status) override;
    void OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status) override;
    void OnNotify(std::uintptr_t value, qv::vks::Status& status) override;

private:
    ~BrowserConnSink() override;

    const qv::vks::RefPtr<BrowserConn> conn_;
};

}  // namespace skbrow
