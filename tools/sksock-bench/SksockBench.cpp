// Prints figures for SKSOCK.dll against an in-process simulated node: echo round trips of small
// messages, and the throughput of a burst of large non-blocking sends.
//   sksock-bench [round trips] [burst messages]
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "simnet/Node.h"
#include "tools/common/CommandLine.h"

namespace {

// Each message goes back unchanged on the connection it came from, so one send gives one OnMessage
// call at CountingReceiver. The message totals that the timing functions wait for rest on this
// one-to-one rule.
class Echo : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr& c, const simnet::Bytes& m) override { c->Send(m); }
};

// The socket's callbacks update the counters and flags, and the benchmark blocks in the Wait
// methods until they reach the wanted state. Both sides take mutex_, so callbacks may arrive on
// another thread.
class CountingReceiver final : public qv::veltoXT::compat::IVeltoSocketReceiver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoSocketReceiver))
            return E_NOINTERFACE;
        *out = static_cast<IVeltoSocketReceiver*>(this);
        return S_OK;
    }
    // The object lives in main's stack frame, so the counts are constants and Release never
    // deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE OnMessage(const qv::vks::SharedBuffer& m) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++messages_;
        bytes_ += m.size();
        changed_.notify_all();
    }
    void STDMETHODCALLTYPE OnEvent(int32_t event, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both flags latch: once set they stay set, so an event that arrives before anyone waits
        // is still seen.
        connected_ = connected_ || event == qv::veltoXT::compat::kVeltoEventConnected;
        lost_ = lost_ || event == qv::veltoXT::compat::kVeltoEventLost;
        changed_.notify_all();
    }
    void STDMETHODCALLTYPE OnNotify(int32_t) override {}

    bool WaitConnected()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A loss also ends the wait, so a refused connection need not use up the 10 seconds. The
        // final test of connected_ tells the two outcomes apart: with only lost_ set, the wait
        // succeeds but the result is false.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return connected_ || lost_; }) && connected_;
    }
    // n is a total since the receiver was created, not a number of further messages, because
    // messages_ is never reset.
    bool WaitMessages(unsigned long long n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count is tested again after the wait, since a loss can end it early; if all n
        // messages had arrived before the loss, the answer is still true.
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return messages_ >= n || lost_; }) &&
               messages_ >= n;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long long messages_ = 0;
    unsigned long long bytes_ = 0;
    bool connected_ = false;
    bool lost_ = false;
};

// Writes a network map of the node (BENCH the local machine) to the temporary folder and names
// it in VELTO_NETWORK_MAP; answers its path.
std::string PublishMap(const simnet::Node& node)
{
    char dir[MAX_PATH + 1];
    GetTempPathA(MAX_PATH + 1, dir);
    // The process id keeps the map files of simultaneous runs apart. GetTempPathA ends the folder
    // with a backslash, so the name is appended directly.
    std::string mapPath = std::string(dir) + "sksock-bench-" + std::to_string(GetCurrentProcessId()) + ".txt";
    simnet::NetworkMapFile map = node.Map();
    map.localMachine = "BENCH";
    map.Write(mapPath);
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", mapPath.c_str());
    return mapPath;
}

// Echo round trips of a 100-byte message; false when one is lost. expected counts the messages
// the receiver has to have seen.
bool TimeRoundTrips(qv::veltoXT::compat::IVeltoClientSocketNoBlock* socket, CountingReceiver& receiver, int roundTrips,
                    unsigned long long& expected)
{
    char small[100] = {};
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < roundTrips; ++i) {
        socket->Send(small, sizeof small, 0xFFFFFFFFu);
        // Only one message is under way at a time, so this measures latency and not throughput.
        // The first trip waits for a total of 1, the next for 2.
        if (!receiver.WaitMessages(++expected)) {
            std::fprintf(stderr, "round trip %d lost\n", i);
            return false;
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    double rtUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / roundTrips;
    std::printf("round trip of a 100-byte message: %.1f us (%d trips)\n", rtUs, roundTrips);
    return true;
}

// A burst of 64 KiB non-blocking sends until every echo is back; false when some are lost.
bool TimeBurst(qv::veltoXT::compat::IVeltoClientSocketNoBlock* socket, CountingReceiver& receiver, int burst,
               unsigned long long& expected)
{
    std::string block(64 * 1024, 'x');
    // The buffer is filled before the clock starts and passed to every send, so preparing the data
    // is not timed.
    qv::vks::SharedBuffer message(block.data(), block.size());
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < burst; ++i) {
        // The library queues at most 64 MiB; wait for room when it is full.
        while (socket->SendNoBlock(message) != 0)
            socket->Flush();
    }
    // The echoes add to those already counted: after 2000 round trips, a burst of 2000 waits for a
    // total of 4000.
    expected += static_cast<unsigned long long>(burst);
    if (!receiver.WaitMessages(expected)) {
        std::fprintf(stderr, "burst lost\n");
        return false;
    }
    auto t1 = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(t1 - t0).count();
    // 64 KiB is 1/16 MiB, so 2000 messages are 125 MiB; in 0.5 s that prints 250.0 MiB/s and 4000
    // messages/s.
    std::printf("burst of %d 64 KiB messages, echoed: %.1f MiB/s each way, %.0f messages/s\n", burst,
                burst * 64.0 / 1024.0 / seconds, burst / seconds);
    return true;
}

// The command line: ROUND_TRIPS, BURST, --help, --version.
const char kUsage[] = "usage: sksock-bench [ROUND_TRIPS [BURST]]\n"
                      "Times ROUND_TRIPS echo round trips of small messages (default 2000) and the throughput of a\n"
                      "burst of BURST 64 KiB messages (default 2000) through SKSOCK.dll against a simulated node.\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"sksock-bench", kUsage};

}  // namespace

int main(int argc, char** argv)
{
    int counts[2] = {2000, 2000};
    // A result of zero or more is the exit status to end with; a negative one means the run goes
    // on with counts.
    const int stop = toolcommon::ReadCounts(argc, argv, kProgram, counts, 2);
    if (stop >= 0)
        return stop;
    const int roundTrips = counts[0];
    const int burst = counts[1];

    simnet::Node node;
    simnet::SimServiceSpec spec;
    spec.process = "Bench";
    spec.service = "ECHO";
    node.AddMachine("BENCH").AddService(spec, std::make_shared<Echo>());
    node.Start();
    const std::string mapPath = PublishMap(node);

    // The socket is handed this object's address, so the receiver has to stay alive until the
    // socket is closed and released.
    CountingReceiver receiver;
    qv::veltoXT::compat::IVeltoClientSocketNoBlock* socket = nullptr;
    // The node is already started and its map written, so the connect figure leaves out their
    // cost.
    auto start = std::chrono::steady_clock::now();
    if (NewVeltoClientSocketNoBlock(nullptr, L"BENCH", L"Bench", L"ECHO", &receiver, &socket) != 0 ||
        !receiver.WaitConnected()) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    auto connected = std::chrono::steady_clock::now();
    std::printf("connect (map, directory, handshake): %.2f ms\n",
                std::chrono::duration<double, std::milli>(connected - start).count());

    // Both timing functions advance this one total, which has to keep step with the receiver's own
    // count.
    unsigned long long expected = 0;
    if (!TimeRoundTrips(socket, receiver, roundTrips, expected) || !TimeBurst(socket, receiver, burst, expected))
        return 1;
    // The client is closed and released while the node still runs; only then is the node stopped
    // and the map removed.
    socket->Close();
    socket->Release();
    node.Stop();
    SetEnvironmentVariableA("VELTO_NETWORK_MAP", nullptr);
    DeleteFileA(mapPath.c_str());
    return 0;
}
