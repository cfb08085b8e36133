// xtcore-bench: figures for qvvxtcor.dll against an in-process node (not a test): the time from a
// new service query to its event, from a new socket to state 5, the round trip of a small message
// and the throughput of 64 KiB messages.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include <cstdlib>

#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/LoadSharedLibrary.h"
#include "qv/vks/osdep/Event.h"
#include "simnet/Node.h"
#include "tools/common/CommandLine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends each message back unchanged on the connection that brought it, so a bench can take one
// message arriving at its Owner as the completion of one Send.
class Echo : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr& c, const simnet::Bytes& m) override { c->Send(m); }
};

// Counts states and messages; the bench waits on them.
class Owner : public qv::veltoXT::ISocketOwner {
public:
    uint32_t AddRef() override { return ++refs_; }
    // Counts down without deleting anything: every Owner here is a local variable of a timing
    // function. Notifying under the lock keeps WaitReleased from returning, and its caller from
    // destroying changed_, while the notification is still running.
    uint32_t Release() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --refs_;
        changed_.notify_all();
        return refs_;
    }
    // Only the number of messages matters; type and content are not looked at. The count is not
    // reset, so waits are for running totals.
    void OnMessage(std::uint8_t, std::uintptr_t, const qv::veltoXT::compat::BufferView&, qv::vks::Status& s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++messages_;
        changed_.notify_all();
        s.SetSuccess();
    }
    // connected_ is set once and stays set through later states. Other states merely wake the
    // waiters, which test their own condition again.
    void OnStateChange(std::uint32_t state, qv::vks::Status, qv::vks::Status& s) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state == qv::veltoXT::compat::kStateConnected)
            connected_ = true;
        changed_.notify_all();
        s.SetSuccess();
    }
    void OnNotify(std::uintptr_t, qv::vks::Status& s) override { s.SetSuccess(); }

    // False when five seconds pass without the connected state; at once true if it was reached
    // before the call.
    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return connected_; });
    }
    // n is the total since this Owner was made, not a number of further messages. The 30 s limit
    // covers the whole wait, not each message.
    bool WaitMessages(std::uint64_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return messages_ >= n; });
    }
    // Waits until only the count the Owner began with is left, that is, until every AddRef has
    // been matched by a Release. Callers do this before their local Owner goes out of scope.
    void WaitReleased()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return refs_ == 1; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Starts at 1 for the Owner's own scope, so balanced AddRef and Release calls come back to 1
    // rather than 0.
    std::uint32_t refs_ = 1;
    bool connected_ = false;
    std::uint64_t messages_ = 0;
};

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Writes a network map of the node (BENCH the local machine) to the temporary folder and names
// it in VELTO_NETWORK_MAP; answers its path.
std::string PublishMap(const simnet::Node& node)
{
    char dir[MAX_PATH + 1];
    GetTempPathA(MAX_PATH + 1, dir);
    // The process id keeps runs at the same time from overwriting each other's map.
    const std::string mapPath = std::string(dir) + "xtcore-bench-" + std::to_string(GetCurrentProcessId()) + ".map";
    simnet::NetworkMapFile map = node.Map();
    // The same name that main gives the machine and that TimeQueries asks for.
    map.localMachine = "BENCH";
    map.Write(mapPath);
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", mapPath.c_str());
    return mapPath;
}

// xt\qvvxtcor.dll beside this program.
bool LoadXT(qv::vks::Status& status, qv::vks::SharedLibraryResult<qv::veltoXT::IVeltoXT4>& loaded)
{
    wchar_t self[MAX_PATH + 1] = {};
    std::wstring exe(self, GetModuleFileNameW(nullptr, self, MAX_PATH + 1));
    // Keeps the backslash and replaces the program's name: C:\b\xtcore-bench.exe gives
    // C:\b\xt\qvvxtcor.
    const std::wstring library = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"xt\\qvvxtcor";
    // The request points at the caller's status, which is how main gets the code it prints when
    // loading fails.
    const qv::vks::SharedLibraryRequest request{qv::veltoXT::kXTInterfaceVersion, &status,
                                                qv::vks::StringBase<>(L"GetInterface")};
    return qv::vks::LoadSharedLibrary(qv::vks::StringBase<>(library.c_str()), request, loaded);
}

void TimeQueries(qv::veltoXT::IVeltoXT4& xt, qv::vks::Status& status)
{
    constexpr int kQueries = 50;
    Clock::duration queryTotal{};
    for (int i = 0; i < kQueries; ++i) {
        // Declared before the query, so it is destroyed after it.
        qv::vks::osdep::Event event(false, false);
        auto start = Clock::now();
        qv::vks::RefPtr<qv::veltoXT::IXTServiceQuery> query(
            xt.CreateServiceQuery(qv::vks::StringBase<>(L"BENCH"), status));
        query->RegisterEvent(event, status);
        event.Wait(5000);
        query->Poll(status);
        // The figure covers creating the query, registering the event, the wait and the first
        // Poll; unregistering is left out.
        queryTotal += Clock::now() - start;
        query->UnregisterEvent(event, status);
    }
    std::printf("query to first answer: %.0f us\n", Us(queryTotal) / kQueries);
}

// Process and service must match the names main gives the echo service; the port is the one its
// listener reports.
qv::veltoXT::compat::ServiceAddress EchoAddress(std::uint16_t port)
{
    qv::veltoXT::compat::ServiceAddress address;
    address.process = qv::vks::StringBase<>(L"Bench");
    address.service = qv::vks::StringBase<>(L"ECHO");
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    address.address = qv::vks::osdep::IPAddress(loopback, 4, qv::vks::osdep::IPAddress::FamilyIPv4);
    address.port = port;
    return address;
}

void TimeConnects(qv::veltoXT::IVeltoXT4& xt, const qv::veltoXT::compat::ServiceAddress& address,
                  qv::vks::Status& status)
{
    constexpr int kConnects = 50;
    Clock::duration connectTotal{};
    for (int i = 0; i < kConnects; ++i) {
        // A new Owner for each round, since connected_ does not go back to false. It is declared
        // before the socket, so the socket's reference is dropped first.
        Owner owner;
        auto start = Clock::now();
        qv::vks::RefPtr<qv::veltoXT::IXTSocket> socket(xt.CreateSocket(address, true, nullptr, &owner, status));
        owner.WaitConnected();
        // Taken before Close, so that ending the connection is not part of the figure.
        connectTotal += Clock::now() - start;
        socket->Close(status);
        owner.WaitReleased();
    }
    std::printf("socket to state 5: %.0f us\n", Us(connectTotal) / kConnects);
}

// Round trips of 64 bytes, then a burst of 64 KiB messages, over one socket.
void TimeTransfers(qv::veltoXT::IVeltoXT4& xt, const qv::veltoXT::compat::ServiceAddress& address,
                   qv::vks::Status& status)
{
    Owner owner;
    qv::vks::RefPtr<qv::veltoXT::IXTSocket> socket(xt.CreateSocket(address, true, nullptr, &owner, status));
    owner.WaitConnected();
    std::vector<std::uint8_t> small(64, 0x5A);
    constexpr int kTrips = 2000;
    // Started once the wait for the connection is over, which keeps connecting out of the round
    // trips.
    auto start = Clock::now();
    for (int i = 0; i < kTrips; ++i) {
        socket->Send(qv::veltoXT::kXTServiceMessageType, 0, qv::veltoXT::compat::BufferView(small.data(), 64), true, 0,
                     status);
        // Waits for the echo before the next Send, so one message is under way at a time: the
        // first trip waits for a total of 1, the last for 2000.
        owner.WaitMessages(static_cast<std::uint64_t>(i) + 1);
    }
    std::printf("round trip of 64 bytes: %.1f us\n", Us(Clock::now() - start) / kTrips);

    std::vector<std::uint8_t> big(64 * 1024, 0xA5);
    constexpr int kBurst = 512;
    start = Clock::now();
    for (int i = 0; i < kBurst; ++i)
        socket->Send(qv::veltoXT::kXTServiceMessageType, 0, qv::veltoXT::compat::BufferView(big.data(), 64 * 1024),
                     true, 0, status);
    // The count goes on from the round trips, so the burst is complete at 2000 + 512 = 2512
    // messages.
    owner.WaitMessages(static_cast<std::uint64_t>(kTrips) + kBurst);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // 16 messages of 64 KiB make 1 MiB, so the burst is 512 / 16 = 32 MiB; echoed in 0.5 s, that
    // prints 64.0 MiB/s.
    std::printf("burst of %d x 64 KiB, echoed: %.1f MiB/s each way\n", kBurst, kBurst / 16.0 / seconds);
    socket->Close(status);
    owner.WaitReleased();
    socket = nullptr;
}

// The command line: --help, --version.
const char kUsage[] = "usage: xtcore-bench\n"
                      "Times qvvxtcor.dll against a simulated node: a new service query to its event, a new socket to\n"
                      "its connection, the round trip of a small message and the throughput of 64 KiB messages.\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"xtcore-bench", kUsage};

}  // namespace

int main(int argc, char** argv)
{
    // The program takes no counts, hence the null array. A negative answer means go on; any other
    // is the exit code.
    const int stop = toolcommon::ReadCounts(argc, argv, kProgram, nullptr, 0);
    if (stop >= 0)
        return stop;
    simnet::Node node;
    simnet::SimServiceSpec spec;
    spec.process = "Bench";
    spec.service = "ECHO";
    // Both protocols: 1 is legacy, 2 is XT.
    spec.protocols = 3;
    simnet::SimService& echo = node.AddMachine("BENCH").AddService(spec, std::make_shared<Echo>());
    // The service is added before the start, and the map and the echo port are read after it.
    node.Start();
    const std::string mapPath = PublishMap(node);

    qv::vks::Status status;
    qv::vks::SharedLibraryResult<qv::veltoXT::IVeltoXT4> loaded;
    if (!LoadXT(status, loaded)) {
        std::fprintf(stderr, "xtcore-bench: cannot load the library (0x%08X)\n", static_cast<unsigned>(status.Code()));
        return 1;
    }
    qv::veltoXT::IVeltoXT4& xt = *loaded.object;
    TimeQueries(xt, status);
    const qv::veltoXT::compat::ServiceAddress address = EchoAddress(echo.Port());
    TimeConnects(xt, address, status);
    TimeTransfers(xt, address, status);
    node.Stop();
    std::remove(mapPath.c_str());
    return 0;
}
