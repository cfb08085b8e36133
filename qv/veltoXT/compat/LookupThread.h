// The lookup thread "Velto Client Socket Service Lookup Thread" and its pending list: the sockets
// waiting for their service, oldest first. Each pass polls every waiting socket's query; a tick
// (kLookupTickMs without a wake-up) counts one lookup attempt of each socket whose query cannot
// answer, and a restart that backs off is looked at again when it is due.
//
// Locking: every field is guarded by CompatLock, except the wake event, which any thread may set.
// A pass runs without CompatLock; no socket callback runs under it.
//
// Ownership: a member of the manager (owner). The pending list holds socket references; a pass
// holds a reference to the owner, because a socket it lets go may hold the owner's last holder.
// When the pass's own release destroys the owner (and with it this object), the thread ends at
// once, without being joined and without touching this object again.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/osdep/Event.h"
#include "qv/vks/osdep/Thread.h"

namespace qv {
namespace veltoXT {
namespace compat {

class ClientSocket;

class LookupThread final : public qv::vks::osdep::Thread {
public:
    explicit LookupThread(qv::vks::IRefCounted& owner);

    // Wakes the thread for a pass; handed to XT service queries.
    qv::vks::osdep::Event& WakeEvent() noexcept { return wakeEvent_; }
    // Starts the thread unless it runs; CompatLock held.
    void StartOnce();
    // Whether Stop was called; CompatLock held.
    bool Stopping() const noexcept { return stopping_; }
    // Queues the socket and wakes the thread; nothing once stopping. CompatLock held.
    void Push(ClientSocket& socket);
    // Takes every entry of socket out of the list into out, whose references the caller drops
    // after leaving CompatLock, and wakes the thread when there was one. CompatLock held.
    void Unqueue(const ClientSocket& socket, std::vector<qv::vks::RefPtr<ClientSocket>>& out);
    // Has the thread end: joins it, or leaves it to end by itself when called on it. CompatLock
    // held once; left while joining.
    void Stop();
    // Lets go of the pending list and closes the wake event; after Stop, CompatLock held.
    void Clear();

protected:
    std::uint32_t Run() override;

private:
    using SocketList = std::vector<qv::vks::RefPtr<ClientSocket>>;
    // When the next pass is due: the lookup thread's own state between passes.
    struct PassTimer {
        bool havePending = false;
        std::uint32_t retryInMs = 0;  // the earliest due restart of a socket that backs off (0: none)
        std::chrono::steady_clock::time_point tickStart = std::chrono::steady_clock::now();
    };
    enum class Outcome { Keep, Done, Restarted };

    // The thread's loop: wait, take the list, look up, put back.
    void Lookups();
    // Waits until a pass is due; true when the pass is a tick (a pass for a due restart or a
    // wake-up is not).
    bool WaitForPass(PassTimer& timer);
    // Takes the pending list into pass, with a reference to the owner in self, waiting while it
    // is empty (tick is cleared then); false once stopping.
    bool TakePending(qv::vks::RefPtr<qv::vks::IRefCounted>& self, SocketList& pass, bool& tick);
    // Looks up every socket of pass; keeps in pass those still waiting and answers the earliest
    // due restart among them (0: none).
    static std::uint32_t LookUpAll(SocketList& pass, bool tick);
    static Outcome LookUpOne(ClientSocket& socket, bool tick);
    // Puts the sockets still waiting back in front of those queued during the pass; false once
    // stopping. pass keeps those left out (closed during the pass), to be let go by the caller
    // without CompatLock.
    bool ReturnPending(SocketList& pass, PassTimer& timer);

    qv::vks::IRefCounted& owner_;
    qv::vks::osdep::Event wakeEvent_;  // auto reset
    SocketList pending_;               // oldest first
    bool started_;
    bool stopping_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
