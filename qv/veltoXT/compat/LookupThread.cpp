#include "qv/veltoXT/compat/LookupThread.h"

#include <windows.h>

#include <exception>
#include <unordered_set>
#include <utility>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/CompatLock.h"
#include "qv/veltoXT/compat/ResultCodes.h"
#include "qv/veltoXT/compat/ScopedLeave.h"
#include "qv/vks/Status.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

#define QV_SOURCE "qv\\veltoXT\\compat\\LookupThread"

namespace qv {
namespace veltoXT {
namespace compat {

using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::osdep::CriticalSectionGuard;

namespace {

constexpr std::uint32_t kLookupTickMs = 500;
constexpr std::uint32_t kLookupThreadStackSize = 32768;
constexpr const char* kLookupThreadName = "Velto Client Socket Service Lookup Thread";

}  // namespace

LookupThread::LookupThread(qv::vks::IRefCounted& owner)
    : owner_(owner),
      wakeEvent_(false, false),
      started_(false),
      stopping_(false)
{
}

void LookupThread::StartOnce()
{
    if (started_)
        return;
    Start(kLookupThreadName, kLookupThreadStackSize);
    started_ = true;
}

void LookupThread::Push(ClientSocket& socket)
{
    if (stopping_)
        return;
    pending_.push_back(RefPtr<ClientSocket>(&socket));
    wakeEvent_.Set();
}

void LookupThread::Unqueue(const ClientSocket& socket, std::vector<RefPtr<ClientSocket>>& out)
{
    bool removed = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->get() == &socket) {
            out.push_back(std::move(*it));
            it = pending_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        wakeEvent_.Set();
}

void LookupThread::Stop()
{
    stopping_ = true;
    // The thread takes CompatLock to see that it must stop.
    ScopedLeave unlocked(CompatLock());
    if (!started_)
        return;
    wakeEvent_.Set();
    // On the thread itself (its pass released the owner) it ends as soon as that release returns.
    if (GetCurrentThreadId() != GetThreadId())
        Join();
}

void LookupThread::Clear()
{
    pending_.clear();
    wakeEvent_.Close();
}

std::uint32_t LookupThread::Run()
{
    try {
        Lookups();
    } catch (const std::exception& e) {
        // A failed wait on the wake event; no exception may end the process from this thread.
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return 1;
    }
    return 0;
}

void LookupThread::Lookups()
{
    PassTimer timer;
    for (;;) {
        bool tick = WaitForPass(timer);
        timer.retryInMs = 0;
        RefPtr<qv::vks::IRefCounted> self;
        SocketList pass;
        if (!TakePending(self, pass, tick))
            break;
        timer.retryInMs = LookUpAll(pass, tick);
        if (!ReturnPending(pass, timer))
            break;  // pass is dropped below, without CompatLock
        pass.clear();
        // The last reference of the owner destroys this object too: touch nothing after it.
        if (self.detach()->Release() == 0)
            return;
    }

    SocketList remaining;
    {
        CriticalSectionGuard compat(CompatLock());
        remaining.swap(pending_);
    }
    remaining.clear();
}

bool LookupThread::WaitForPass(PassTimer& timer)
{
    using std::chrono::steady_clock;
    if (!timer.havePending) {
        wakeEvent_.Wait();
        return false;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - timer.tickStart).count();
    const std::uint32_t untilTick = elapsed >= kLookupTickMs ? 0 : kLookupTickMs - static_cast<std::uint32_t>(elapsed);
    if (timer.retryInMs != 0 && timer.retryInMs < untilTick) {
        if (wakeEvent_.Wait(timer.retryInMs))
            timer.tickStart = steady_clock::now();
        return false;
    }
    const bool tick = !wakeEvent_.Wait(untilTick);
    timer.tickStart = steady_clock::now();
    return tick;
}

bool LookupThread::TakePending(RefPtr<qv::vks::IRefCounted>& self, SocketList& pass, bool& tick)
{
    CriticalSectionGuard compat(CompatLock());
    while (!stopping_ && pending_.empty()) {
        {
            ScopedLeave unlocked(CompatLock());
            wakeEvent_.Wait();
        }
        tick = false;
    }
    if (stopping_)
        return false;
    self = &owner_;
    pass.swap(pending_);
    return true;
}

std::uint32_t LookupThread::LookUpAll(SocketList& pass, bool tick)
{
    std::uint32_t retryInMs = 0;
    for (auto it = pass.begin(); it != pass.end();) {
        RefPtr<ClientSocket> socket = *it;
        Outcome outcome = Outcome::Keep;
        try {
            outcome = LookUpOne(*socket, tick);
        } catch (const std::exception& e) {
            // The thread carries on; the socket is tried again on the next pass.
            qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        }
        if (outcome != Outcome::Keep) {
            it = pass.erase(it);
            continue;
        }
        const std::uint32_t wait = socket->RetryWaitMs();
        if (wait != 0 && (retryInMs == 0 || wait < retryInMs))
            retryInMs = wait;
        ++it;
    }
    return retryInMs;
}

LookupThread::Outcome LookupThread::LookUpOne(ClientSocket& socket, bool tick)
{
    RefPtr<IServiceQuery> query = socket.GetQuery();
    if (!query)
        return Outcome::Done;
    Status status = FailStatus();
    if (query->Poll(socket.LegacyAllowed(), status))
        return ClientSocketManager::TryLookup(socket, *query, tick) ? Outcome::Done : Outcome::Keep;
    if (status.Failed() && tick && socket.CountDownAttempt()) {
        socket.OnLookupFailed(status);
        return Outcome::Restarted;
    }
    return Outcome::Keep;
}

bool LookupThread::ReturnPending(SocketList& pass, PassTimer& timer)
{
    CriticalSectionGuard compat(CompatLock());
    if (stopping_)
        return false;
    // Left out: a socket queued again meanwhile (it keeps its newer place), and one closed during
    // the pass (its query is gone), which stays in pass and is let go by the caller rather than
    // at the next pass. One look-up per socket in a set of those queued: linear in both lists.
    std::unordered_set<const ClientSocket*> queued;
    queued.reserve(pending_.size());
    for (const auto& socket : pending_)
        queued.insert(socket.get());
    SocketList merged;
    merged.reserve(pass.size() + pending_.size());
    for (auto& socket : pass) {
        if (socket->HasQuery() && queued.count(socket.get()) == 0)
            merged.push_back(std::move(socket));
    }
    for (auto& socket : pending_)
        merged.push_back(std::move(socket));
    pending_.swap(merged);
    timer.havePending = !pending_.empty();
    // merged now holds only moved-from (null) references.
    return true;
}

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
