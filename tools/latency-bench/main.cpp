// latency-bench: the time of one kind of browse, measured inside the process, for the network
// bed's driver (scripts/testbed.sh bench) to set beside the round trips the browse needs. Each
// invocation is a fresh process, so that nothing of an earlier lookup is cached in it.
//
//   latency-bench first PATH                 NewVeltoBrowser, then one Browse of PATH
//   latency-bench warm PATH COUNT            one browser browses PATH, then COUNT forced re-browses
//   latency-bench concurrent KIND FIRST N    N browsers on N threads, browser i on machine
//                                            M(FIRST+i): KIND machine (\\Mi) or process (\\Mi\Proc)
//   latency-bench raw FIRST N                the floor under concurrent machine browses: N threads,
//                                            each a bare connect and directory query to M(FIRST+i),
//                                            with no browser, no library and no lookup
//
// Prints one line of key=value pairs (times in ms); exits 1 when a browse fails or lists nothing.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "browser/VeltoBrowser.h"
#include "platform/transport/ParsedNetworkMap.h"
#include "platform/transport/ReceiveFrame.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/DirectoryListing.h"
#include "platform/transport/wire/Frame.h"
#include "qv/vks/osdep/ScopedHandle.h"
#include "tools/common/ThreadsSettle.h"
#include "tools/common/CommandLine.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::vks::osdep::ScopedHandle;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Outcome {
    HRESULT hr = E_FAIL;
    std::uint32_t records = 0;
    bool Ok() const { return hr == S_OK && records > 0; }
};

// Drains the listing the last browse left, freeing every copy.
std::uint32_t CountRecords(IVeltoBrowser* browser)
{
    std::uint32_t n = 0;
    BrowseRecord rec{};
    while (browser->GetNext(BrowseFieldName, &rec) == S_OK) {
        SysFreeString(rec.Name);
        rec.Name = nullptr;
        ++n;
    }
    return n;
}

Outcome BrowseOnce(IVeltoBrowser* browser, const std::wstring& path, bool force)
{
    Outcome o;
    IVeltoBrowserEx2* ex = nullptr;
    if (force) {
        if (browser->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&ex)) != S_OK)
            return o;
        o.hr = ex->BrowseEx(path.c_str(), true);
        ex->Release();
    } else {
        o.hr = browser->Browse(path.c_str());
    }
    o.records = CountRecords(browser);
    return o;
}

void Report(const char* what, const std::wstring& path, const Outcome& o)
{
    std::fprintf(stderr, "latency-bench: %s %ls: hr 0x%08lX, %u records\n", what, path.c_str(),
                 static_cast<unsigned long>(o.hr), o.records);
}

std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }

std::string Join(const std::vector<double>& v)
{
    std::string s;
    char buf[32];
    for (double x : v) {
        std::snprintf(buf, sizeof buf, "%s%.2f", s.empty() ? "" : ",", x);
        s += buf;
    }
    return s;
}

// From before NewVeltoBrowser to the browse's return, and the browse alone.
int First(const std::wstring& path)
{
    const Clock::time_point t0 = Clock::now();
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr) {
        std::fprintf(stderr, "latency-bench: NewVeltoBrowser failed\n");
        return 1;
    }
    const Clock::time_point t1 = Clock::now();
    const HRESULT hr = browser->Browse(path.c_str());
    const Clock::time_point t2 = Clock::now();
    Outcome o;
    o.hr = hr;
    o.records = CountRecords(browser);
    browser->Release();
    if (!o.Ok()) {
        Report("first", path, o);
        return 1;
    }
    std::printf("first_ms=%.2f browse_ms=%.2f records=%u\n", Ms(t2 - t0), Ms(t2 - t1), o.records);
    return 0;
}

// The same browser and path again; forced, since an unforced repeat answers from the records.
int Warm(const std::wstring& path, int count)
{
    IVeltoBrowser* browser = nullptr;
    if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr)
        return 1;
    Outcome o = BrowseOnce(browser, path, false);
    std::vector<double> times;
    for (int i = 0; o.Ok() && i < count; ++i) {
        const Clock::time_point t0 = Clock::now();
        o = BrowseOnce(browser, path, true);
        times.push_back(Ms(Clock::now() - t0));
    }
    browser->Release();
    if (!o.Ok()) {
        Report("warm", path, o);
        return 1;
    }
    std::printf("warm_ms=%s records=%u\n", Join(times).c_str(), o.records);
    return 0;
}

// N browsers made first, one thread each, all released by one manual-reset event; each time
// runs from the event's set to that browse's return.
int Concurrent(bool process, int first, int count)
{
    std::vector<IVeltoBrowser*> browsers(count, nullptr);
    std::vector<std::wstring> paths(count);
    for (int i = 0; i < count; ++i) {
        paths[i] = L"\\\\M" + std::to_wstring(first + i) + (process ? L"\\Proc" : L"");
        if (!NewVeltoBrowser(nullptr, nullptr, &browsers[i]) || browsers[i] == nullptr) {
            std::fprintf(stderr, "latency-bench: NewVeltoBrowser %d failed\n", i);
            return 1;
        }
    }
    const ScopedHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!start.IsValid())
        return 1;
    std::vector<Outcome> outcomes(count);
    std::vector<Clock::time_point> ends(count);
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            WaitForSingleObject(start.Get(), INFINITE);
            outcomes[i].hr = browsers[i]->Browse(paths[i].c_str());
            ends[i] = Clock::now();
            outcomes[i].records = CountRecords(browsers[i]);
        });
    }
    // Every thread is started before the gate opens; a thread not yet at its wait still finds the
    // event set, so none is left behind.
    const Clock::time_point t0 = Clock::now();
    SetEvent(start.Get());
    for (std::thread& t : threads)
        t.join();
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        times.push_back(Ms(ends[i] - t0));
        if (!outcomes[i].Ok()) {
            Report("concurrent", paths[i], outcomes[i]);
            ++failed;
        }
        browsers[i]->Release();
    }
    if (failed != 0)
        return 1;
    std::printf(
        "slowest_ms=%.2f median_ms=%.2f browse_ms=%s\n", *std::max_element(times.begin(), times.end()),
        [&] {
            std::vector<double> s = times;
            std::sort(s.begin(), s.end());
            return s[s.size() / 2];
        }(),
        Join(times).c_str());
    return 0;
}

// One directory query on a connection of its own: true when the directory listed something.
bool RawQuery(const transport::Endpoint& at, std::uint32_t timeoutMs)
{
    static const transport::wire::Bytes query =
        transport::wire::EncodeFrame(transport::wire::FrameKind::DirectoryQuery, nullptr, 0);
    std::int32_t code = 0;
    transport::TcpSocket sock = transport::TcpSocket::Connect(at, timeoutMs, code);
    if (!sock.Valid() || sock.SendAll(query.data(), query.size()) != 0)
        return false;
    transport::wire::FrameReader reader;
    transport::wire::Frame frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<transport::wire::DirectoryEntry> entries;
    return transport::ReceiveFrame(sock, reader, frame, deadline) == 0 &&
           frame.kind == static_cast<std::uint8_t>(transport::wire::FrameKind::DirectoryListing) &&
           transport::wire::DecodeDirectoryListing(frame.body, entries) && !entries.empty();
}

// Concurrent as above with each browse replaced by RawQuery to the machine's directory in the
// network map: what the host and Wine cost N threads that do nothing but the two round trips.
int Raw(int first, int count)
{
    const transport::ParsedNetworkMap map = transport::ParsedNetworkMap::Load();
    std::vector<transport::Endpoint> directories(count);
    for (int i = 0; i < count; ++i) {
        const std::wstring name = L"M" + std::to_wstring(first + i);
        auto it = std::find_if(map.machines.begin(), map.machines.end(), [&](const transport::MapMachine& m) {
            return _wcsicmp(m.name.c_str(), name.c_str()) == 0;
        });
        if (it == map.machines.end()) {
            std::fprintf(stderr, "latency-bench: %ls is not in the network map\n", name.c_str());
            return 1;
        }
        directories[i] = it->directory;
    }
    if (!transport::EnsureWinsock())
        return 1;
    const ScopedHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!start.IsValid())
        return 1;
    std::vector<char> ok(count, 0);
    std::vector<Clock::time_point> ends(count);
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            WaitForSingleObject(start.Get(), INFINITE);
            ok[i] = RawQuery(directories[i], map.timeoutMs) ? 1 : 0;
            ends[i] = Clock::now();
        });
    }
    const Clock::time_point t0 = Clock::now();
    SetEvent(start.Get());
    for (std::thread& t : threads)
        t.join();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(Ms(ends[i] - t0));
        if (!ok[i]) {
            std::fprintf(stderr, "latency-bench: raw query of M%d failed\n", first + i);
            return 1;
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("slowest_ms=%.2f median_ms=%.2f browse_ms=%s\n", sorted.back(), sorted[sorted.size() / 2],
                Join(times).c_str());
    return 0;
}

const char kUsage[] =
    "usage: latency-bench first PATH | warm PATH COUNT | concurrent machine|process FIRST N |\n"
    "       latency-bench raw FIRST N\n"
    "Times one kind of browse inside this process for the network bed's latency matrix: the first\n"
    "listing of PATH from NewVeltoBrowser; COUNT forced re-browses of PATH on the browser that listed\n"
    "it; or N browsers on N threads (browser i on \\\\M(FIRST+i), or its Proc) released by one event;\n"
    "or, raw, N threads that each only connect to M(FIRST+i)'s directory and query it once.\n"
    "Prints one line of key=value pairs, times in ms.\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version of the program\n";

const toolcommon::ProgramText kProgram{"latency-bench", kUsage};

int Usage(const char* arg)
{
    return toolcommon::UsageError(kProgram, std::string("unexpected arguments at '") + arg + "'");
}

}  // namespace

int main(int argc, char** argv)
{
    const toolcommon::ThreadsSettle settle;
    for (int i = 1; i < argc; ++i) {
        if (toolcommon::AnswerHelpOrVersion(argv[i], kProgram))
            return 0;
    }
    if (argc < 3)
        return Usage(argc < 2 ? "" : argv[1]);
    const std::string mode = argv[1];
    int rc = 2;
    if (mode == "first" && argc == 3) {
        rc = First(Wide(argv[2]));
    } else if (mode == "warm" && argc == 4 && std::atoi(argv[3]) > 0) {
        rc = Warm(Wide(argv[2]), std::atoi(argv[3]));
    } else if (mode == "concurrent" && argc == 5) {
        const std::string kind = argv[2];
        const int first = std::atoi(argv[3]);
        const int count = std::atoi(argv[4]);
        if ((kind != "machine" && kind != "process") || first < 1 || count < 1)
            return Usage(argv[2]);
        rc = Concurrent(kind == "process", first, count);
    } else if (mode == "raw" && argc == 4 && std::atoi(argv[2]) >= 1 && std::atoi(argv[3]) >= 1) {
        rc = Raw(std::atoi(argv[2]), std::atoi(argv[3]));
    } else {
        return Usage(argv[1]);
    }
    std::fflush(stdout);
    settle.Wait();
    return rc;
}
