// What a ClientSocket reports to the object that created it.
//
// Threads: OnReceive and the states 5 and 6 of a connection come on the protocol libraries' own
// threads; states 0-2 on whichever thread starts the connect sequence (the creator, the lookup
// thread after a failed cycle, a library thread after a loss); 4 and the 6 of a failed adapter
// start on the lookup thread (or the restarting thread when the query could answer at once); the
// 6 and 7 of Close on the closing thread. Every callback runs without the socket's lock and with
// references to the owner and the socket held, except the 6 and 7 of Close, which run with it held
// on the closing thread. State reports still arrive one at a time and in order, and none after
// the 7 of Close; an OnReceive under way when the socket is closed may end after Close returned.
// An owner may block in OnReceive without stopping its socket's other threads. A state report
// that blocks holds up the socket's next report and a Close on another thread (both wait for it),
// so OnStateChange never waits for a thread that may report or close. An owner never holds its
// own lock while it calls into its socket.
#pragma once

#include <cstdint>

#include "qv/veltoXT/compat/BufferView.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/Status.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ISocketOwner : public qv::vks::RefCountedInterface<ISocketOwner> {
public:
    // Slot 2: a message arrived from the service.
    virtual void OnReceive(const BufferView& data, qv::vks::Status& status) = 0;
    // Slot 3: the socket's connection state changed.
    virtual void OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status) = 0;
    // Slot 4: never called by this layer; implementations set success and do nothing.
    virtual void OnNotify(std::uintptr_t value, qv::vks::Status& status) = 0;

protected:
    ~ISocketOwner() = default;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
