// reconnect-bench: connection attempts per second and CPU time of a client socket whose service is
// listed but refuses every connection, or accepts it and drops it at once. The service runs in
// the same process (the simulated network), so the CPU figure includes its accepting side.
//
//   reconnect-bench [SECONDS]      (default 10)
//
// Runs under Wine like every program of the project; VELTO_NETWORK_MAP is set by the program.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <string>

#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/vks/RefCountedImplementation.h"
#include "simnet/Node.h"
#include "simnet/ScopedNetworkMap.h"
#include "simnet/ServiceHandler.h"
#include "simnet/SimMachine.h"
#include "tools/common/CommandLine.h"

namespace {

using qv::veltoXT::compat::BufferView;
using qv::vks::RefPtr;
using qv::vks::Status;

// Counts the adapters started (state 4: one connection attempt each) and the connections made.
class CountingOwner final
    : public qv::vks::RefCountedImplementation<qv::veltoXT::compat::ISocketOwner, qv::vks::RefCountedThreadSafePolicy> {
public:
    void OnReceive(const BufferView&, Status& status) override { status.SetSuccess(); }
    void OnStateChange(std::uint32_t state, const Status&, Status& status) override
    {
        // Other states go uncounted but are still answered with success.
        if (state == qv::veltoXT::compat::kStateServiceFound)
            ++attempts;
        else if (state == qv::veltoXT::compat::kStateConnected)
            ++connected;
        status.SetSuccess();
    }
    void OnNotify(std::uintptr_t, Status& status) override { status.SetSuccess(); }

    // Atomic, so that Run can read it from its own thread whichever thread the state changes
    // arrive on.
    std::atomic<std::uint64_t> attempts{0};
    std::atomic<std::uint64_t> connected{0};
};

// Ignores whatever arrives, so the service sends no answer from here; the runs need only
// connections made and lost.
class SilentHandler final : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr&, const simnet::Bytes&) override {}
};

// Kernel plus user time of the whole process, summed over its threads, so on several cores it can
// grow faster than the wall clock.
double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // Joins the two 32-bit halves of a FILETIME, which counts units of 100 ns: 25,000,000 of them,
    // divided by 1e7 below, are 2.5 seconds.
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

// Measures one mode and prints its row. The readings are taken as differences around the life of
// one client socket, because both modes use the same service and the same process.
void Run(const char* mode, simnet::SimService& service, int seconds)
{
    // Only the first letter counts: "drop" accepts connections and ends them, while "refuse" turns
    // them away.
    const bool drop = mode[0] == 'd';
    service.SetRefuse(!drop);
    std::atomic<bool> stop{false};
    // Drop mode: every connection ends as soon as its handshake is done.
    std::thread dropper([&] {
        // In refuse mode the loop ends at once and the thread only waits to be joined. In drop
        // mode the wait is given 50 ms at a time, so that stop is looked at again even when no
        // connection comes.
        while (drop && !stop) {
            if (service.WaitForConnections(1, std::chrono::milliseconds(50)))
                service.DropConnections();
        }
    });

    Status status;
    // Manager and owner are declared before the socket, so these references are let go after the
    // socket's own.
    RefPtr<qv::veltoXT::compat::ClientSocketManager> manager = qv::veltoXT::compat::AcquireClientSocketManager(status);
    RefPtr<CountingOwner> owner(new CountingOwner());
    qv::veltoXT::compat::ServiceAddress address;
    // Machine, process and service must match the names main registers, or the lookup would not
    // lead to the service under test.
    address.machine = qv::vks::StringBase<>(L"benchR");
    address.process = qv::vks::StringBase<>(L"proc");
    address.service = qv::vks::StringBase<>(L"BROKEN");
    address.address.clear();
    address.port = 0xFFFF;

    // The starting values are read before the socket exists, so its first attempt falls inside the
    // interval.
    const std::uint64_t acceptedBefore = service.AcceptedConnections();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    RefPtr<qv::veltoXT::compat::ClientSocket> socket =
        qv::veltoXT::compat::CreateClientSocket(address, nullptr, owner.get(), true, status);
    Sleep(static_cast<DWORD>(seconds) * 1000);  // the measured interval itself
    // The readings come before Close and the join, which keeps the cost of shutting down out of
    // the figures.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    const std::uint64_t accepted = service.AcceptedConnections() - acceptedBefore;
    // Without a socket the row is still printed. The outcome of Close goes to a scratch status
    // that nobody reads.
    if (socket) {
        Status scratch;
        socket->Close(scratch);
    }
    // The flag must be set before the join, which would otherwise wait forever in drop mode.
    stop = true;
    dropper.join();
    // Rates use the measured wall time, not the seconds asked for: 5000 attempts in 10.0 s print
    // 500.0, and 2.5 s of CPU print 25 %.
    std::printf("%-7s %8.1f s %10llu %12.1f %10llu %10.2f s %8.0f %%\n", mode, wall,
                static_cast<unsigned long long>(owner->attempts.load()), owner->attempts.load() / wall,
                static_cast<unsigned long long>(accepted), cpu, 100.0 * cpu / wall);
}

// The command line: SECONDS, --help, --version.
const char kUsage[] = "usage: reconnect-bench [SECONDS]\n"
                      "Counts the connection attempts per second and the CPU time of a client socket whose service\n"
                      "refuses, then drops, every connection; each mode runs SECONDS seconds (default 10).\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"reconnect-bench", kUsage};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    // A result of zero or more is the exit code to end with; a negative one means go on to the
    // runs.
    const int stop = toolcommon::ReadCounts(argc, argv, kProgram, &seconds, 1);
    if (stop >= 0)
        return stop;
    simnet::Node node;
    simnet::SimMachine& machine = node.AddMachine("benchR");
    simnet::SimServiceSpec spec;
    spec.process = "proc";
    spec.service = "BROKEN";
    machine.AddService(spec, std::make_shared<SilentHandler>());
    node.Start();
    simnet::ScopedNetworkMap map;
    simnet::NetworkMapFile file = node.Map();
    file.localMachine = "benchR";
    // The map is published before the first Run, which acquires the socket manager.
    map.Publish(file);

    std::printf("mode        wall   attempts   attempts/s   accepted        CPU   CPU/wall\n");
    simnet::SimService& service = machine.Service("proc", "BROKEN");
    // Each Run sets the refusal it needs, so the second does not inherit the first one's setting.
    Run("refuse", service, seconds);
    Run("drop", service, seconds);
    node.Stop();
    return 0;
}
