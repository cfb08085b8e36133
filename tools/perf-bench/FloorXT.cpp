/*
 * Performs the same browse steps directly on the XT library's interfaces, and can keep one more
 * connection open for repeated exchanges. Open waits for the machine's directory, looks up the
 * service's address and creates a socket whose callbacks land in an Owner. Send then hands over a
 * message, and a wait on the Owner picks out the reply: by first byte for the service protocol, by
 * size for the floor service. Close undoes what Open began, also when Open failed halfway.
 */
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "BenchNetwork.h"
#include "Floors.h"
#include "browser/ServiceMessageType.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/LoadSharedLibrary.h"
#include "qv/vks/osdep/Event.h"

namespace perfbench {

namespace {

using qv::veltoXT::IXTServiceQuery;
using qv::veltoXT::IXTSocket;
using qv::vks::RefPtr;
using qv::vks::Status;
using qv::vks::StringBase;

// Limit of each single wait, so a run of several steps can take longer than this before it fails.
constexpr auto kWait = std::chrono::seconds(10);

// What one XT socket delivers, for one waiting thread. Lives on the heap: the socket holds a
// reference until it is closed, and the last Release deletes it.
class Owner final : public qv::veltoXT::ISocketOwner {
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        // Kept in a local because the members are gone after the delete.
        const uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    void OnMessage(std::uint8_t, std::uintptr_t, const qv::veltoXT::compat::BufferView& data, Status& s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // firsts_ and sizes_ grow and shrink together, so an index means the same message in both.
        // An empty message is entered as first byte 0 and size 0.
        firsts_.push_back(data.size > 0 ? data.data[0] : 0);
        sizes_.push_back(data.size);
        changed_.notify_all();
        s.SetSuccess();
    }
    void OnStateChange(std::uint32_t state, Status, Status& s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = connected_ || state == qv::veltoXT::compat::kStateConnected;
        lost_ = lost_ || state == qv::veltoXT::compat::kStateFailed;
        changed_.notify_all();
        s.SetSuccess();
    }
    void OnNotify(std::uintptr_t, Status& s) override { s.SetSuccess(); }

    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return connected_ || lost_; }) && connected_;
    }
    // Waits for the message whose first byte is first, and forgets what came before it.
    bool WaitFirstByte(std::uint8_t first)
    {
        return WaitFor([&](std::size_t i) { return firsts_[i] == first; });
    }
    bool WaitSize(std::uint32_t size)
    {
        return WaitFor([&](std::size_t i) { return sizes_[i] == size; });
    }

private:
    template <class Match>
    bool WaitFor(Match match)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        bool found = false;
        auto seen = [&] {
            for (std::size_t i = 0; i < firsts_.size(); ++i) {
                if (match(i)) {
                    // Drops the match and all before it from both lists. With sizes 10, 64, 64 and
                    // a wait for 64, i is 1, two entries go and one 64 stays for the next wait.
                    firsts_.erase(firsts_.begin(), firsts_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    sizes_.erase(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    found = true;
                    return true;
                }
            }
            // Looked at only after the messages, so a reply that came before the loss is still
            // found.
            return lost_;
        };
        // found is needed because seen also answers true for a loss. wait_for stops at the first
        // true, so one call takes at most one message.
        return changed_.wait_for(lock, kWait, seen) && found;
    }

    std::atomic<uint32_t> refs_{1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> firsts_;
    std::vector<std::uint32_t> sizes_;
    bool connected_ = false;
    bool lost_ = false;
};

// The machine's XT directory answered: the query's event is set by the library when it is.
RefPtr<IXTServiceQuery> ReadyQuery(qv::veltoXT::IVeltoXT4& xt, const wchar_t* machine)
{
    Status status;
    RefPtr<IXTServiceQuery> query(xt.CreateServiceQuery(StringBase<>(machine), status));
    if (!query || status.Failed())
        return RefPtr<IXTServiceQuery>();
    qv::vks::osdep::Event event(false, false);
    query->RegisterEvent(event, status);
    bool ready = false;
    // 50 waits of 200 ms give the directory about ten seconds. Poll decides and the event only
    // cuts a wait short, so a missed signal costs at most one turn.
    for (int i = 0; i < 50 && !ready && status.Succeeded(); ++i) {
        event.Wait(200);
        ready = query->Poll(status);
    }
    // Unregistering follows however the loop ended, while event still exists, and its outcome is
    // kept apart from the query's status.
    Status scratch;
    query->UnregisterEvent(event, scratch);
    return ready ? query : RefPtr<IXTServiceQuery>();
}

}  // namespace

// One socket and the Owner that receives for it. owner is a plain pointer but stands for the
// reference an Owner is born with, so Close must run before a Connection is dropped.
struct XTFloor::Connection {
    RefPtr<IXTSocket> socket;
    Owner* owner = nullptr;
};

XTFloor::XTFloor(const std::wstring& library)
{
    Status status;
    const qv::vks::SharedLibraryRequest request{qv::veltoXT::kXTInterfaceVersion, &status,
                                                StringBase<>(L"GetInterface")};
    auto loaded = std::make_unique<qv::vks::SharedLibraryResult<qv::veltoXT::IVeltoXT4>>();
    // library_ is set only when the load succeeds, so a null XT() means there is no library to
    // use.
    if (qv::vks::LoadSharedLibrary(StringBase<>(library.c_str()), request, *loaded))
        library_ = std::move(loaded);
}

// The body runs before the members are destroyed, so the kept socket is closed while the library
// object still exists.
XTFloor::~XTFloor() { Disconnect(); }

qv::veltoXT::IVeltoXT4* XTFloor::XT() const { return library_ ? library_->object.get() : nullptr; }

// On failure c may already hold an owner or a socket, so the caller has to run Close on it
// whatever the answer.
bool XTFloor::Open(const wchar_t* machine, const wchar_t* process, const wchar_t* service, Connection& c)
{
    RefPtr<IXTServiceQuery> query = ReadyQuery(*XT(), machine);
    if (!query)
        return false;
    Status status;
    qv::veltoXT::compat::ServiceAddress address;
    address.process = StringBase<>(process);
    address.service = StringBase<>(service);
    query->Lookup(address.process, address.service, 2, address.address, address.port, status);
    if (status.Failed())
        return false;
    c.owner = new Owner;
    c.socket = RefPtr<IXTSocket>(XT()->CreateSocket(address, true, nullptr, c.owner, status));
    return c.socket && status.Succeeded() && c.owner->WaitConnected();
}

void XTFloor::Close(Connection& c)
{
    // The socket is closed and let go before the Owner's reference is given back, so the Owner
    // outlives the closing. Both members are null afterwards, and a second Close does nothing.
    if (c.socket) {
        Status status;
        c.socket->Close(status);
        c.socket.reset();
    }
    if (c.owner != nullptr)
        c.owner->Release();
    c.owner = nullptr;
}

bool XTFloor::Send(Connection& c, const std::vector<std::uint8_t>& message)
{
    Status status;
    c.socket->Send(qv::veltoXT::kXTServiceMessageType, 0,
                   qv::veltoXT::compat::BufferView(message.data(), static_cast<std::uint32_t>(message.size())), true, 0,
                   status);
    // Tells only that the library took the message; the reply is awaited on the owner.
    return status.Succeeded();
}

bool XTFloor::FirstRecords(const wchar_t* machine, const wchar_t* process, const std::wstring& path)
{
    if (XT() == nullptr)
        return false;
    Connection c;
    bool ok = Open(machine, process, L"PROCESS", c);
    ok = ok && Send(c, {skbrow::kMsgVersionOffer, 2, 1, 2}) && c.owner->WaitFirstByte(skbrow::kMsgVersionChoice);
    ok = ok && Send(c, ServiceRequest(skbrow::kMsgResolveProcess, path)) &&
         c.owner->WaitFirstByte(skbrow::kMsgResolution);
    ok = ok && Send(c, ServiceRequest(skbrow::kMsgListProcessManager, path)) &&
         c.owner->WaitFirstByte(skbrow::kMsgRecordList17);
    Close(c);
    return ok;
}

bool XTFloor::MachineServices(const wchar_t* machine)
{
    if (XT() == nullptr)
        return false;
    RefPtr<IXTServiceQuery> query = ReadyQuery(*XT(), machine);
    if (!query)
        return false;
    Status status;
    qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> services;
    query->GetServices(services, false, false, status);
    // An empty list counts as a failure, as it does in FloorMachineServices.
    return status.Succeeded() && services.size() > 0;
}

bool XTFloor::Connect(const wchar_t* machine)
{
    // An earlier connection is dropped first, even when there is no library to open a new one.
    Disconnect();
    if (XT() == nullptr)
        return false;
    floor_ = std::make_unique<Connection>();
    return Open(machine, kFloorProcess, L"FLOOR", *floor_);
}

void XTFloor::Disconnect()
{
    if (floor_)
        Close(*floor_);
    floor_.reset();
}

bool XTFloor::RoundTrip()
{
    // The floor service echoes any message that is not 4 bytes long, so 64 bytes come back as 64.
    // Being static, the message is built in the first round only.
    static const std::vector<std::uint8_t> message(64, 0x5A);
    return floor_ && Send(*floor_, message) && floor_->owner->WaitSize(64);
}

bool XTFloor::Fetch(std::uint32_t size)
{
    static const std::vector<std::uint8_t> ask(4, 1);
    // The length of 4 is what asks for the block; the byte values play no part. size must be the
    // block's exact length, since a reply of another size is passed over and the wait runs out.
    return floor_ && Send(*floor_, ask) && floor_->owner->WaitSize(size);
}

}  // namespace perfbench
