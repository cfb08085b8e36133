// The interface of SKSOCK.dll, the legacy Velto protocol library, as skbrow uses it: its
// exports, its socket and service-query objects, and the receiver interface its users implement.
// Slot numbers are the vtable positions; unnamed slots are placeholders the library answers with
// E_NOTIMPL and its users never call.
//
// Threads: the library calls a receiver (slots 3 and 4) on threads of its own, one call at a time
// per socket, never while it holds a lock a caller could be waiting on. After Close (slot 8) no
// further receiver call begins; one already under way may still finish.
#pragma once

#include <cstdint>
#include <unknwn.h>

#include "qv/veltoXT/compat/Protocol.h"
#include "qv/veltoXT/compat/ServiceInfo.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/SharedBuffer.h"
#include "qv/vks/Status.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"
#include "qv/vks/osdep/Event.h"

namespace qv {
namespace veltoXT {
namespace compat {

// {05F7F2F1-0D4C-11D3-BCD5-0000C0E58BBE}
static const IID IID_IVeltoSocketReceiver = {
    0x05F7F2F1, 0x0D4C, 0x11D3, {0xBC, 0xD5, 0x00, 0x00, 0xC0, 0xE5, 0x8B, 0xBE}};
// {1DE5295D-3E37-495F-9E7C-A29832820CA2}
static const IID IID_IVeltoClientSocket = {
    0x1DE5295D, 0x3E37, 0x495F, {0x9E, 0x7C, 0xA2, 0x98, 0x32, 0x82, 0x0C, 0xA2}};
// {30FF1D03-F1A4-4462-8477-A11EA58C1538}
static const IID IID_IVeltoClientSocketNoBlock = {
    0x30FF1D03, 0xF1A4, 0x4462, {0x84, 0x77, 0xA1, 0x1E, 0xA5, 0x8C, 0x15, 0x38}};

// Library events (slot 4 of the receiver).
enum VeltoSocketEvent : int32_t {
    kVeltoEventLookingUp = 1,
    kVeltoEventFound = 2,
    kVeltoEventTransportConnected = 3,
    kVeltoEventConnected = 4,
    kVeltoEventLost = 5,
};

// Implemented by the library's users; the library holds a reference until the socket is closed.
struct IVeltoSocketReceiver : public IUnknown {
    // 3: one received message.
    virtual void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer& message) = 0;
    // 4: an event (0-5) with the library's code for it.
    virtual void STDMETHODCALLTYPE OnEvent(int32_t event, int32_t code) = 0;
    // 5: a further notification; this library never sends one.
    virtual void STDMETHODCALLTYPE OnNotify(int32_t code) = 0;
};

// A client socket of the library (COM: QueryInterface, AddRef, Release in slots 0-2).
struct IVeltoClientSocket : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    // 4: sends one message, blocking until it is handed to the network, the connection is gone or
    // timeoutMs passes (0xFFFFFFFF: no limit). 0 or a failure code.
    virtual int32_t STDMETHODCALLTYPE Send(const void* data, uint32_t length, uint32_t timeoutMs) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    // 7: "HOST_IP_ADDRESS", "PEER_IP_ADDRESS" (4 bytes: the IPv4 address in network order),
    // "HOST_UDP_PORT", "PEER_UDP_PORT" (2 bytes: the port as a u16). False when not known.
    virtual bool STDMETHODCALLTYPE GetProperty(const wchar_t* name, qv::vks::SharedBuffer& value) = 0;
    // 8: ends the connection and lets the receiver go.
    virtual void STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
    // 10: waits (boundedly) until every queued message is handed to the network.
    virtual void STDMETHODCALLTYPE Flush() = 0;
};

struct IVeltoClientSocketNoBlock : public IVeltoClientSocket {
    // 11: queues one message and returns at once. 0 or a failure code.
    virtual int32_t STDMETHODCALLTYPE SendNoBlock(const qv::vks::SharedBuffer& message) = 0;
    // 12: payload bytes queued and not yet handed to the network.
    virtual int32_t STDMETHODCALLTYPE GetPendingBytes(uint32_t& count) = 0;
};

// The library's service query for one machine (support-library counting: AddRef, Release in
// slots 0-1). Never blocks: the library asks the machine on a thread of its own.
class IVeltoServiceQuery : public qv::vks::RefCountedInterface<IVeltoServiceQuery> {
public:
    // 2: true when the query can answer; the status is success while it is still asking, the
    // failure once the machine could not be asked.
    virtual bool Poll(qv::vks::Status& status) = 0;
    // 3: the machine's services.
    virtual qv::vks::Vector<ServiceInfo> GetServices(qv::vks::Status& status) = 0;
    // 4: the address (its 4 bytes in network order) and port of a service offered over protocol
    // kProtocolLegacy or kProtocolXT; false when the machine does not offer it so.
    virtual bool Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service, uint32_t protocol,
                        uint32_t& ipv4, uint16_t& port) = 0;
    // 5 and 6: an event the library sets, on its own thread, each time an answer or a failure
    // arrives, and at once on registration when one has arrived already. The library keeps a
    // duplicate of the handle; the registrant unregisters before it closes the event.
    virtual void RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) = 0;
    virtual void UnregisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status) = 0;

protected:
    ~IVeltoServiceQuery() = default;
};

// The handle of OpenMasterServerKey.
typedef void* MasterServerKey;

// The size of the buffer EnumerateNextMasterServer fills (8-bit name and its NUL).
const uint32_t kMasterServerNameSize = 320;

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv

extern "C" {

// 0 and *socket with one reference, or a failure code and *socket null. The connection is made
// on the library's thread; the receiver learns of it through its events.
int32_t NewVeltoClientSocket(IUnknown* context, const wchar_t* machine, const wchar_t* process, const wchar_t* service,
                             qv::veltoXT::compat::IVeltoSocketReceiver* receiver,
                             qv::veltoXT::compat::IVeltoClientSocket** socket);
int32_t NewVeltoClientSocketNoBlock(IUnknown* context, const wchar_t* machine, const wchar_t* process,
                                    const wchar_t* service, qv::veltoXT::compat::IVeltoSocketReceiver* receiver,
                                    qv::veltoXT::compat::IVeltoClientSocketNoBlock** socket);
// A new query with no reference taken (the caller adds the one it keeps), or null.
qv::veltoXT::compat::IVeltoServiceQuery* tqa_NewVeltoServiceQuery(const qv::vks::StringBase<>& machine);
// Not negative and *name a new BSTR (the caller frees it with SysFreeString) when a name was known.
int32_t GetUserSpecifiedMachineName(BSTR* name);
int32_t GetHostMachineName(BSTR* name);
// 0 and *key, or a failure code and *key null.
int32_t OpenMasterServerKey(qv::veltoXT::compat::MasterServerKey* key);
// True when it stored a further name (NUL-terminated, 8-bit) in name and advanced *index.
bool EnumerateNextMasterServer(qv::veltoXT::compat::MasterServerKey key, uint32_t* index,
                               char name[qv::veltoXT::compat::kMasterServerNameSize]);
void CloseMasterServerKey(qv::veltoXT::compat::MasterServerKey key);
}
