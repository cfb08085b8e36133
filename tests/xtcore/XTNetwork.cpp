#include "tests/xtcore/XTNetwork.h"

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>

#include "qv/vks/LoadSharedLibrary.h"
#include "qv/vks/osdep/ScopedHandle.h"
#include "tests/support/EchoHandler.h"

namespace xtcoretest {

std::set<unsigned long> ThreadIds()
{
    std::set<unsigned long> ids;
    qv::vks::osdep::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid())
        return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ids.insert(entry.th32ThreadID);
    return ids;
}

bool WaitForNewThreadsToEnd(const std::set<unsigned long>& before)
{
    for (unsigned long id : ThreadIds()) {
        if (before.count(id) != 0 || id == GetCurrentThreadId())
            continue;
        qv::vks::osdep::ScopedHandle thread(OpenThread(SYNCHRONIZE, FALSE, id));
        if (thread.IsValid() && WaitForSingleObject(thread.Get(), 10000) != WAIT_OBJECT_0)
            return false;  // else already gone
    }
    return true;
}

std::wstring LibraryPath()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    std::wstring dir(path, n);
    // For C:\t\bin\a.exe this gives C:\t\bin\xt\qvvxtcor. The + 1 keeps the backslash; with no
    // backslash at all, npos + 1 wraps to 0 and the directory is empty.
    return dir.substr(0, dir.find_last_of(L'\\') + 1) + L"xt\\qvvxtcor";
}

// Does not notify, since the waits on this count are for it to come down.
uint32_t RecordingOwner::AddRef()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ++refs_;
}

// Never deletes: the tests keep their owners on the stack. The notification is made under the lock
// because a test waiting for the last reference may destroy the owner once it gets the mutex, and
// changed_ must not be touched after that.
uint32_t RecordingOwner::Release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --refs_;
    changed_.notify_all();
    return refs_;
}

void RecordingOwner::OnMessage(std::uint8_t type, std::uintptr_t, const qv::veltoXT::compat::BufferView& data,
                               qv::vks::Status& status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies the bytes, so the record does not depend on the caller's buffer after the callback
    // returns.
    messages_.push_back(Message{type, std::vector<std::uint8_t>(data.data, data.data + data.size)});
    changed_.notify_all();
    status.SetSuccess();
}

void RecordingOwner::OnStateChange(std::uint32_t state, qv::vks::Status stateStatus, qv::vks::Status& status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(State{state, stateStatus.Code()});
    changed_.notify_all();
    status.SetSuccess();
}

void RecordingOwner::OnNotify(std::uintptr_t, qv::vks::Status& status) { status.SetSuccess(); }

// Searches the whole history, so a state reported before the call counts too, and state 5 is still
// found after a later 6. On timeout the result is that of one last check.
bool RecordingOwner::WaitForState(std::uint32_t state, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const State& s : states_)
            if (s.state == state)
                return true;
        return false;
    });
}

// True for count or more; a test that needs an exact number has to check the size itself.
bool RecordingOwner::WaitForMessages(std::size_t count, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return messages_.size() >= count; });
}

bool RecordingOwner::WaitForReferences(std::uint32_t count, std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return refs_ == count; });
}

// Returns a copy taken under the lock, so the test can walk it while callbacks go on adding
// entries.
std::vector<RecordingOwner::State> RecordingOwner::States()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
}

std::vector<RecordingOwner::Message> RecordingOwner::Messages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

XTNetworkTest::XTNetworkTest()
    : network_({"PLANT01", 2000, std::nullopt, std::nullopt}),
      node_(network_.Node())
{
}

void XTNetworkTest::SetUp()
{
    simnet::SimMachine& plant = node_.AddMachine("PLANT01");
    struct {
        const char* service;
        std::uint8_t protocols;
    } const services[] = {{"ECHO", 3}, {"LEGACYONLY", 1}, {"XTONLY", 2}};
    // The protocols value is a set of bits: 1 is legacy, 2 is XT, 3 is both. Only ECHO gets lists,
    // texts and data, which the service query test reads back.
    for (const auto& s : services) {
        simnet::SimServiceSpec spec;
        spec.process = "Mixer";
        spec.service = s.service;
        spec.protocols = s.protocols;
        if (s.protocols == 3) {
            spec.list1 = {1, 2};
            spec.list2 = {0xFFFF};
            spec.text1 = "first";
            spec.text2 = "Kessel \xE2\x84\x96 3";  // U+2116
            spec.data = {0x00, 0x01, 0xFE};
        }
        plant.AddService(spec, std::make_shared<skbrow_test::EchoHandler>());
    }
    network_.Start();

    qv::vks::Status status;
    const qv::vks::SharedLibraryRequest request{qv::veltoXT::kXTInterfaceVersion, &status,
                                                qv::vks::StringBase<>(L"GetInterface")};
    qv::vks::SharedLibraryResult<qv::veltoXT::IVeltoXT4> result;
    // A fatal failure in SetUp makes the test framework skip the test body, so tests can use xt_
    // without a null check.
    ASSERT_TRUE(qv::vks::LoadSharedLibrary(qv::vks::StringBase<>(LibraryPath().c_str()), request, result))
        << std::hex << status.Code();
    library_ = std::move(result.library);
    xt_ = std::move(result.object);
}

// The map goes with the fixture.
void XTNetworkTest::TearDown()
{
    network_.Stop();
    // Releasing the interface runs code inside the library, so it happens while library_ is still
    // held.
    xt_ = nullptr;
}

qv::vks::RefPtr<qv::veltoXT::IXTSocket> XTNetworkTest::Connect(const char* service, RecordingOwner& owner,
                                                               qv::vks::Status& status)
{
    qv::veltoXT::compat::ServiceAddress address;
    address.machine = qv::vks::StringBase<>(L"PLANT01");
    address.process = qv::vks::StringBase<>(L"Mixer");
    // Widens char by char, which is right for ASCII names only.
    std::wstring name(service, service + std::char_traits<char>::length(service));
    address.service = qv::vks::StringBase<>(name.c_str());
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    address.address = qv::vks::osdep::IPAddress(loopback, 4, qv::vks::osdep::IPAddress::FamilyIPv4);
    address.port = Service(service).Port();
    // Returns without waiting for the connection. Success or failure to connect reaches the owner
    // later as state 5 or 6.
    return qv::vks::RefPtr<qv::veltoXT::IXTSocket>(xt_->CreateSocket(address, true, nullptr, &owner, status));
}

qv::vks::RefPtr<qv::veltoXT::IXTSocket> XTNetworkTest::Connected(const char* service, RecordingOwner& owner)
{
    qv::vks::Status status;
    auto socket = Connect(service, owner, status);
    EXPECT_TRUE(socket) << std::hex << status.Code();
    EXPECT_TRUE(owner.WaitForState(qv::veltoXT::compat::kStateConnected));
    return socket;
}

}  // namespace xtcoretest

namespace xtcoretest {

void XTNetworkTest::CloseAndWait(qv::veltoXT::IXTSocket& socket, RecordingOwner& owner)
{
    qv::vks::Status status;
    socket.Close(status);
    EXPECT_EQ(status.Code(), 0);
    // The caller still holds the socket, so a count of 1 shows that closing alone made the library
    // drop the owner.
    EXPECT_TRUE(owner.WaitForReferences(1));
}

}  // namespace xtcoretest
