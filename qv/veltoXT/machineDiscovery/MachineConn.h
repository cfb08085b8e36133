// The client of the local class-ads service ("CLASSADS" of the process "VeltoClassifieds" on
// "localhost"): offers the versions 1 to 4, sends a one-byte request (0x06, or 0x08 when query
// flags bit 0 asks for details) and turns the reply into machines for the list.
//
// Lock: lock_ (re-entrant) guards every field. The list calls Connect, Query, Collect and Close
// with its own lock held (list lock before this one). lock_ is never held while calling into the
// socket (CreateClientSocket, Send, Close): the socket calls back with its own lock held for the
// states of Close, so the order is socket lock, then this lock.
// A connection reported before Connect has stored its socket is remembered, and Connect then sends
// the version offer itself.
//
// Callbacks: OnReceive and OnStateChange come on the socket's threads (protocol library threads,
// the lookup thread, the closing thread) and take only lock_.
//
// Ownership: the connection owns its socket until Close; the socket holds the connection as its
// owner, so Close must be called to break that cycle.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/veltoXT/machineDiscovery/ParseReply.h"
#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/osdep/CriticalSection.h"
#include "qv/vks/osdep/Event.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

class MachineList;

class MachineConn final
    : public qv::vks::RefCountedImplementation<compat::ISocketOwner, qv::vks::RefCountedThreadSafePolicy> {
public:
    // timeoutMs bounds Collect's wait; 0 waits without limit.
    explicit MachineConn(std::uint32_t timeoutMs);

    // Creates the socket; a failure stays in *status and in the query outcome.
    void Connect(qv::vks::Status* status);
    // Arms a query and sends the request at once when the service has chosen its version,
    // otherwise when the choice arrives. A failed send goes into *status and ends the query.
    void Query(std::uint32_t queryFlags, qv::vks::Status* status);
    // Waits (without lock_) for the query to end and hands the received machines to the list:
    // 0x8ABC0009 when no reply came in time, else the query's outcome.
    void Collect(MachineList* list, qv::vks::Status* status);
    // Ends the query and closes the socket.
    void Close();

    void OnReceive(const compat::BufferView& data, qv::vks::Status& status) override;
    void OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status) override;
    void OnNotify(std::uintptr_t value, qv::vks::Status& status) override;

private:
    ~MachineConn() override;

    // Sends the request of the current query; a failure ends the query. lock_ held (left around
    // the send).
    void SendRequest(qv::vks::Status& status);
    // Sends FD 04 01 02 03 04; the outcome is not looked at. lock_ not held.
    void SendVersionOffer(compat::ClientSocket& socket);
    // A reply while a query waits: parses it from byte first on and ends the query. lock_ held.
    void HandleReply(const compat::BufferView& data, std::size_t first);

    qv::vks::osdep::CriticalSection lock_;
    qv::vks::RefPtr<compat::ClientSocket> socket_;
    qv::vks::osdep::Event replyEvent_;  // auto reset: the current query has ended
    qv::vks::Status outcome_;
    ReceivedMachines received_;
    std::uint32_t timeoutMs_;
    std::uint32_t queryFlags_;
    std::uint8_t peerVersion_;
    bool peerKnown_;
    bool waiting_;
    bool offerPending_;  // connected before Connect stored the socket
};

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
