// node-bench: the simulated network's own answer times, so that a benchmark of the client can tell
// what the network costs. For each plant: the threads the node takes, idle and with kOpen welcomed
// connections held open, directory queries on one kept connection, directory queries each on a
// fresh connection, and hellos (connect, Hello, Welcome) to services spread over the plant;
// medians and the 99th percentile. Nothing here is a test.
//
//   node-bench [--rounds N]   (default 500)
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/Frame.h"
#include "platform/transport/wire/ServiceHello.h"
#include "simnet/DefaultPlant.h"
#include "simnet/Node.h"
#include "simnet/PlantServices.h"
#include "simnet/ScalePlant.h"
#include "tools/common/CommandLine.h"

namespace {

using Clock = std::chrono::steady_clock;
using transport::TcpSocket;
using transport::wire::FrameKind;

// Connect gets this limit, and each reply then gets a fresh deadline of the same length, so one
// stalled hello can take longer in total.
constexpr std::uint32_t kWaitMs = 10000;
// Welcomed connections held open while the node's threads are counted.
constexpr std::size_t kOpen = 200;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double median = 0;
    double p99 = 0;
    std::size_t failed = 0;
};

// Takes the samples by value because it sorts them, then picks the elements at n/2 and 99n/100:
// 500 samples give indexes 250 and 495, 100 samples give 50 and 99, the slowest. Without samples
// both figures stay 0, so a zero median means that nothing was measured.
Figures Summarise(std::vector<double> v, std::size_t failed)
{
    Figures f;
    f.failed = failed;
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    return f;
}

// The node runs inside this process, so its thread cost is the difference between two of these
// counts. A thread snapshot covers the whole system whatever process id is passed, hence the owner
// check on each entry.
std::size_t ProcessThreads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

// One query and its listing on an open directory connection; the entries, or -1 on failure.
long AskDirectory(TcpSocket& socket, transport::wire::FrameReader& reader)
{
    const auto query = transport::wire::EncodeFrame(FrameKind::DirectoryQuery, nullptr, 0);
    if (socket.SendAll(query.data(), query.size()) != 0)
        return -1;
    transport::wire::Frame listing;
    // The deadline starts once the query is sent. A reply of another kind is a failure, while an
    // empty listing that decodes gives 0, which the callers count as success because they test for
    // less than 0.
    if (transport::ReceiveFrame(socket, reader, listing, Clock::now() + std::chrono::milliseconds(kWaitMs)) != 0 ||
        listing.kind != static_cast<std::uint8_t>(FrameKind::DirectoryListing))
        return -1;
    std::vector<transport::wire::DirectoryEntry> entries;
    return transport::wire::DecodeDirectoryListing(listing.body, entries) ? static_cast<long>(entries.size()) : -1;
}

struct Target {
    std::uint16_t port;
    std::string process;
    std::string service;
};

// Connect, Hello and Welcome; the open connection, or an invalid socket on failure.
TcpSocket Welcomed(const Target& t)
{
    std::int32_t code = 0;
    TcpSocket socket = TcpSocket::Connect({transport::LoopbackAddress(), t.port}, kWaitMs, code);
    const auto frame =
        transport::wire::EncodeFrame(FrameKind::Hello, transport::wire::EncodeServiceHello({t.process, t.service}));
    transport::wire::FrameReader reader;
    transport::wire::Frame welcome;
    // The order matters: nothing is sent on a socket that did not connect, and no reply is awaited
    // after a failed send.
    if (!socket.Valid() || socket.SendAll(frame.data(), frame.size()) != 0 ||
        transport::ReceiveFrame(socket, reader, welcome, Clock::now() + std::chrono::milliseconds(kWaitMs)) != 0 ||
        welcome.kind != static_cast<std::uint8_t>(FrameKind::Welcome))
        return TcpSocket();
    return socket;
}

void Run(const char* title, const simnet::Plant& plant, std::size_t rounds)
{
    // Taken before the node exists, and anew for each plant, so that subtracting it later leaves
    // only the threads added since.
    const std::size_t before = ProcessThreads();
    simnet::Node node;
    simnet::PlantServices services = simnet::InstallPlant(node, plant);
    node.Start();
    std::size_t listeners = 0;
    std::vector<Target> targets;
    simnet::SimMachine* biggest = nullptr;
    for (simnet::SimMachine* m : node.Machines()) {
        listeners += 2;
        const auto list = m->Services();
        listeners += list.size();
        // The machine with the most services is the one whose directory is queried, so the listing
        // is the plant's largest; on a tie the earlier machine stays. The first machine sets the
        // pointer, so a plant needs at least one.
        if (biggest == nullptr || list.size() > biggest->Services().size())
            biggest = m;
        for (const auto& s : list)
            if (s->Spec().service == "PROCESS")
                targets.push_back(Target{s->Port(), s->Spec().process, s->Spec().service});
    }
    const std::size_t threads = ProcessThreads() - before;
    const transport::Endpoint directory{transport::LoopbackAddress(), biggest->DirectoryPort()};

    std::vector<double> kept, fresh, hello;
    std::size_t keptFailed = 0, freshFailed = 0, helloFailed = 0;
    long entries = 0;
    {
        std::int32_t code = 0;
        // Connected outside the timed loop, so that a sample holds only the query and its listing.
        // The reader lives as long as the socket, since all rounds share one byte stream. If the
        // connect fails, every round counts as failed and entries ends at -1.
        TcpSocket socket = TcpSocket::Connect(directory, kWaitMs, code);
        transport::wire::FrameReader reader;
        for (std::size_t i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            entries = socket.Valid() ? AskDirectory(socket, reader) : -1;
            if (entries < 0)
                ++keptFailed;
            else
                kept.push_back(Ms(Clock::now() - start));
        }
    }
    // Runs a fifth of the rounds, 100 for the default 500; fewer than 5 rounds give no samples.
    // The clock starts before Connect, so these times include connecting, unlike the kept ones.
    for (std::size_t i = 0; i < rounds / 5; ++i) {
        const auto start = Clock::now();
        std::int32_t code = 0;
        TcpSocket socket = TcpSocket::Connect(directory, kWaitMs, code);
        transport::wire::FrameReader reader;
        if (!socket.Valid() || AskDirectory(socket, reader) < 0)
            ++freshFailed;
        else
            fresh.push_back(Ms(Clock::now() - start));
    }
    for (std::size_t i = 0; i < rounds && !targets.empty(); ++i) {
        const auto start = Clock::now();
        // Stepping by 7919, a prime, spreads the hellos and uses every target before repeating
        // one, unless the number of targets is a multiple of 7919. With 1000 targets the indexes
        // start 0, 919, 838.
        const TcpSocket socket = Welcomed(targets[(i * 7919) % targets.size()]);
        if (!socket.Valid())
            ++helloFailed;
        else
            hello.push_back(Ms(Clock::now() - start));
    }
    std::size_t openThreads = 0, opened = 0;
    {
        std::vector<TcpSocket> open;
        for (std::size_t i = 0; i < kOpen && !targets.empty(); ++i) {
            open.push_back(Welcomed(targets[(i * 7919) % targets.size()]));
            // Only welcomed connections count, so the number printed can be below kOpen. A plant
            // with fewer targets than kOpen gets several connections to the same service.
            opened += open.back().Valid() ? 1 : 0;
        }
        // Counted inside the block, while the vector still owns the sockets.
        openThreads = ProcessThreads() - before;
    }
    std::printf("%s: %zu machines, %zu listeners, node threads %zu, with %zu open connections %zu\n", title,
                node.Machines().size(), listeners, threads, opened, openThreads);
    const auto print = [](const char* what, const Figures& f) {
        std::printf("  %-40s median %8.3f ms  p99 %8.3f ms  failed %zu\n", what, f.median, f.p99, f.failed);
    };
    const std::string keptTitle = "directory answer, kept (" + std::to_string(entries) + " services)";
    print(keptTitle.c_str(), Summarise(kept, keptFailed));
    print("directory answer, fresh connection", Summarise(fresh, freshFailed));
    print("hello to welcome, fresh connection", Summarise(hello, helloFailed));
    // Puts the figures out before the node is stopped, however long that takes.
    std::fflush(stdout);
    const auto stopStart = Clock::now();
    node.Stop();
    std::printf("  %-40s %8.1f ms\n", "node stop", Ms(Clock::now() - stopStart));
}

const char kUsage[] = "usage: node-bench [--rounds N]\n"
                      "Times directory answers and hellos of the simulated network on the default plant, the\n"
                      "scale plant (1,000 processes over 20 machines) and one machine of 1,000 processes.\n"
                      "  --rounds N      queries and hellos of each kind (default 500)\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

}  // namespace

int main(int argc, char** argv)
{
    const toolcommon::ProgramText program{"node-bench", kUsage};
    std::size_t rounds = 500;
    for (int i = 1; i < argc; ++i) {
        if (toolcommon::AnswerHelpOrVersion(argv[i], program))
            return 0;
        // atoi gives 0 for text that does not start with a number, so such a value falls through
        // to the usage error, as do 0, a negative number and a missing value.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            rounds = static_cast<std::size_t>(std::atoi(argv[++i]));
            continue;
        }
        return toolcommon::UsageError(program, std::string("bad argument ") + argv[i]);
    }
    if (!transport::EnsureWinsock()) {
        std::fprintf(stderr, "node-bench: cannot start Windows Sockets\n");
        return 1;
    }
    // Each Run builds and stops its own node before the next begins. An exception skips the
    // remaining plants and exits with 1, while the exchanges Run counts as failed show only in its
    // output and leave the exit code at 0.
    try {
        Run("default plant", simnet::DefaultPlant(), rounds);
        Run("scale plant", simnet::ScalePlant(), rounds);
        Run("one machine, 1000 processes", simnet::ScalePlant(1, simnet::kScaleProcesses), rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "node-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
