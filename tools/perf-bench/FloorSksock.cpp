/*
 * Takes the legacy socket library through the network steps of a browse and answers only whether
 * they all succeeded, so that a caller can time the whole call. FloorMachineServices stops after
 * the service query; FloorFirstRecords goes on to a socket and three request and reply steps.
 * Replies and connection events reach a Receiver through callbacks, which store them under its
 * mutex and wake the thread waiting for the next step. ServiceRequest builds the request bytes,
 * for the XT floor as well.
 */
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "Floors.h"
#include "browser/ServiceMessageType.h"
#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"

namespace perfbench {

namespace {

using qv::veltoXT::compat::IVeltoServiceQuery;

// Collects what one socket delivers, for one waiting thread.
class Receiver final : public qv::veltoXT::compat::IVeltoSocketReceiver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoSocketReceiver))
            return E_NOINTERFACE;
        *out = static_cast<IVeltoSocketReceiver*>(this);
        return S_OK;
    }
    // Both counts are fixed: the receiver lives on FloorFirstRecords' stack, so no Release may
    // delete it, and the socket must be closed before that function returns.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer& m) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty message has no type byte to store; it only wakes the waiter, which finds
        // nothing new and waits on.
        if (m.size() > 0)
            types_.push_back(m.data()[0]);
        changed_.notify_all();
    }
    void STDMETHODCALLTYPE OnEvent(int32_t event, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both flags only ever go up, so an event that comes before the wait begins is still seen.
        connected_ = connected_ || event == qv::veltoXT::compat::kVeltoEventConnected;
        lost_ = lost_ || event == qv::veltoXT::compat::kVeltoEventLost;
        changed_.notify_all();
    }
    void STDMETHODCALLTYPE OnNotify(int32_t) override {}

    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return connected_ || lost_; }) && connected_;
    }
    // Waits for a message of the type.
    bool WaitType(std::uint8_t type)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Types are kept after a match, so a reply that beat the wait still counts. A lost
        // connection ends the wait at once and makes the result false even if the type had
        // arrived.
        auto seen = [&] {
            for (std::uint8_t t : types_)
                if (t == type)
                    return true;
            return lost_;
        };
        return changed_.wait_for(lock, std::chrono::seconds(10), seen) && !lost_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> types_;
    bool connected_ = false;
    bool lost_ = false;
};

bool PollUntilReady(IVeltoServiceQuery& query)
{
    qv::vks::Status status;
    // Up to 10000 polls with a 1 ms sleep between them give the query about ten seconds or more; a
    // failed status ends it early.
    for (int i = 0; i < 10000; ++i) {
        if (query.Poll(status))
            return true;
        if (status.Failed())
            return false;
        Sleep(1);
    }
    return false;
}

// Narrow form of the service messages' string (the texts here are ASCII).
void PutText(std::vector<std::uint8_t>& out, const std::wstring& s)
{
    const std::size_t n = s.size();
    // Up to 31 characters the length fits in one byte above three zero bits: 10 gives 0x50, 31
    // gives 0xF8.
    if (n < 32) {
        out.push_back(static_cast<std::uint8_t>(n << 3));
    } else {
        // Bit 2 tells this form from the short one, and the length sits above the low four bits,
        // low byte first. For 40 characters 40 << 4 | 4 is 0x284, written as 0x84 0x02. The two
        // bytes hold lengths up to 4095.
        const std::uint32_t h = static_cast<std::uint32_t>(n << 4) | 4;
        out.push_back(static_cast<std::uint8_t>(h));
        out.push_back(static_cast<std::uint8_t>(h >> 8));
    }
    for (wchar_t c : s)
        out.push_back(static_cast<std::uint8_t>(c));
    // The closing zero is not counted in the length.
    out.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> ServiceRequest(std::uint8_t type, const std::wstring& path)
{
    std::vector<std::uint8_t> out{type, 1, 0};
    PutText(out, path);
    return out;
}

bool FloorMachineServices(const wchar_t* machine)
{
    qv::vks::RefPtr<IVeltoServiceQuery> query(tqa_NewVeltoServiceQuery(qv::vks::StringBase<>(machine)));
    if (!query || !PollUntilReady(*query))
        return false;
    qv::vks::Status status;
    return query->GetServices(status).size() > 0;
}

bool FloorFirstRecords(const wchar_t* machine, const wchar_t* process, const std::wstring& path)
{
    {
        // The inner block lets go of the query before the socket is made. The lookup counts only
        // for its success: the socket is opened by names, not by ip and port.
        qv::vks::RefPtr<IVeltoServiceQuery> query(tqa_NewVeltoServiceQuery(qv::vks::StringBase<>(machine)));
        std::uint32_t ip = 0;
        std::uint16_t port = 0;
        if (!query || !PollUntilReady(*query) ||
            !query->Lookup(qv::vks::StringBase<>(process), qv::vks::StringBase<>(L"PROCESS"),
                           qv::veltoXT::compat::kProtocolLegacy, ip, port))
            return false;
    }
    Receiver receiver;
    qv::veltoXT::compat::IVeltoClientSocket* socket = nullptr;
    if (NewVeltoClientSocket(nullptr, machine, process, L"PROCESS", &receiver, &socket) != 0)
        return false;
    // From here a failed step skips the later sends and waits through ok, but still reaches Close
    // and Release below.
    bool ok = receiver.WaitConnected();
    const std::uint8_t offer[] = {skbrow::kMsgVersionOffer, 2, 1, 2};
    ok = ok && socket->Send(offer, sizeof offer, 0xFFFFFFFFu) == 0 && receiver.WaitType(skbrow::kMsgVersionChoice);
    const std::vector<std::uint8_t> resolve = ServiceRequest(skbrow::kMsgResolveProcess, path);
    ok = ok && socket->Send(resolve.data(), static_cast<uint32_t>(resolve.size()), 0xFFFFFFFFu) == 0 &&
         receiver.WaitType(skbrow::kMsgResolution);
    const std::vector<std::uint8_t> list = ServiceRequest(skbrow::kMsgListProcessManager, path);
    ok = ok && socket->Send(list.data(), static_cast<uint32_t>(list.size()), 0xFFFFFFFFu) == 0 &&
         receiver.WaitType(skbrow::kMsgRecordList17);
    socket->Close();
    socket->Release();
    return ok;
}

}  // namespace perfbench
