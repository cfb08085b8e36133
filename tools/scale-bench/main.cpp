// scale-bench: many browsers in one process. COUNT browsers, each made and given its first browse
// of a process path on one of 16 threads, against a velto-node run as a child process (so that
// its threads are not this process's); then the process's threads, handles, working set and
// committed private memory with every browser idle, the time of a browse of another process on a
// browser that exists beside a first browse, the release of all of them, and what stays after.
// Each figure is printed beside its goal and the ratio of the two; nothing here is a test.
//
//   scale-bench [--browsers COUNT] [--processes P] [--threads T]   (defaults 1000, 16, 16)
//
// Browser i browses "\\benchM\P<i mod P>". Runs under Wine like every program of the project;
// velto-node.exe is taken from this program's folder and VELTO_NETWORK_MAP is set here.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NodeChild.h"
#include "ProcessFigures.h"
#include "browser/VeltoBrowser.h"

namespace {

using namespace scalebench;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 10 gives 3. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Must spell the paths as WritePlant lists them.
std::wstring ProcessPath(std::uint32_t process) { return L"\\\\benchM\\P" + std::to_wstring(process); }

// Cuts the program's full path at its last backslash, so the result has none at its end and the
// caller adds one.
std::wstring ProgramDirectory()
{
    wchar_t path[MAX_PATH + 1] = {};
    // The call fills path and returns its length; the string copies the characters only after both
    // arguments are evaluated, so it sees the filled buffer.
    const std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH + 1));
    return program.substr(0, program.rfind(L'\\'));
}

// One machine, the local one, with P processes whose process manager lists one record.
void WritePlant(const std::wstring& file, std::uint32_t processes)
{
    // The stream closes on return, so the file is complete before the child is started on it.
    std::ofstream out(file.c_str());
    out << "machine benchM local\n";
    for (std::uint32_t p = 0; p < processes; ++p) {
        out << "process P" << p << "\nservice PROCESS version=2\n";
        out << "listing \"\\\\benchM\\P" << p << "\"\n";
        out << "record type=8 name=\"\\\\benchM\\P" << p << "\\item\" sep=\"\\\"\n";
    }
}

// Browses path and copies every record out; true when it answered S_OK with records.
bool BrowseAndRead(IVeltoBrowser* browser, const std::wstring& path)
{
    // Only S_OK passes; another success code such as S_FALSE counts as a failed browse.
    if (browser->Browse(path.c_str()) != S_OK)
        return false;
    std::uint32_t n = 0;
    BrowseRecord rec{};
    while (browser->GetNext(BrowseFieldName, &rec) == S_OK) {
        // The name in each record is a BSTR that falls to the caller to free, so it is released
        // before the next record overwrites the pointer.
        SysFreeString(rec.Name);
        ++n;
    }
    return n > 0;
}

// ParseOptions lets in only values above zero, and main relies on that: it divides by browsers,
// takes remainders by processes and steps its loops by threads.
struct Options {
    std::uint32_t browsers = 1000;
    std::uint32_t processes = 16;
    std::uint32_t threads = 16;
};

const char kUsage[] = "usage: scale-bench [--browsers COUNT] [--processes P] [--threads T]\n"
                      "Makes COUNT browsers (default 1000) on T threads (default 16), each first browsing one of P\n"
                      "processes (default 16) of a velto-node child process, then prints the threads, handles,\n"
                      "working set, committed private memory and create, browse and release times beside their goals.\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of the program\n";

enum class Parsed { Run, Help, Version, Bad };

// Reads from left to right, and the first help, version or bad argument decides the result.
// "--browsers 50 --threads 8" sets those two and leaves processes at 16; an option given twice
// keeps its last value.
Parsed ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return Parsed::Help;
        if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0)
            return Parsed::Version;
        std::uint32_t* target = nullptr;
        if (std::strcmp(argv[i], "--browsers") == 0)
            target = &o.browsers;
        else if (std::strcmp(argv[i], "--processes") == 0)
            target = &o.processes;
        else if (std::strcmp(argv[i], "--threads") == 0)
            target = &o.threads;
        // The order of the tests matters: the next argument is read only once it is known to
        // exist. atoi gives 0 for text without a leading number, so "--threads x" is refused like
        // "--threads 0".
        if (target == nullptr || i + 1 >= argc || std::atoi(argv[i + 1]) <= 0)
            return Parsed::Bad;
        *target = static_cast<std::uint32_t>(std::atoi(argv[++i]));
    }
    return Parsed::Run;
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

void Header()
{
    std::printf("| %-52s | %14s | %14s | %14s | %8s |\n", "figure", "measured", "per browser", "goal", "ratio");
    // Each run of dashes is two longer than its column, for the spaces beside the bars: 52 becomes
    // 54.
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(16, '-').c_str(),
                std::string(16, '-').c_str(), std::string(16, '-').c_str(), std::string(10, '-').c_str());
}

// A row; a goal of 0 prints none and no ratio; ratio is measured (or per browser) over goal.
void Row(const char* figure, const std::string& measured, const std::string& perBrowser, const std::string& goal,
         double ratio)
{
    char r[16] = "";
    // A negative ratio leaves the cell empty; callers pass -1 for that, and empty strings for the
    // other blank cells.
    if (ratio >= 0)
        std::snprintf(r, sizeof r, "%.2fx", ratio);
    std::printf("| %-52s | %14s | %14s | %14s | %8s |\n", figure, measured.c_str(), perBrowser.c_str(), goal.c_str(),
                r);
    // Shows each row as soon as it is made, even when the output goes to a file or pipe.
    std::fflush(stdout);
}

// The format must take exactly one double, so callers print whole counts with "%.0f". 12.34 with
// "%.1f MiB" gives "12.3 MiB".
std::string Text(const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Zero handles means the count could not be read, so it is not shown as a figure.
std::string Handles(const ProcessFigures& f) { return f.handles == 0 ? "n/a" : Text("%.0f", f.handles); }

}  // namespace

// Runs the stages in a fixed order, since each relies on the one before: child ready, baseline,
// browsers made, idle figures, second browse, release, final figures. The exit code is 2 for bad
// options, 1 for an exception or a wrong browse or release, and 0 otherwise.
int main(int argc, char** argv)
{
    Options o;
    switch (ParseOptions(argc, argv, o)) {
    case Parsed::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case Parsed::Version:
        std::printf("scale-bench %s\n", SKBROW_VERSION);
        return 0;
    case Parsed::Bad:
        std::fputs(kUsage, stderr);
        return 2;
    case Parsed::Run:
        break;
    }
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring plantFile = std::wstring(folder) + L"scale-bench-plant.txt";
    const std::wstring mapFile = std::wstring(folder) + L"scale-bench-map.txt";
    WritePlant(plantFile, o.processes);

    int status = 0;
    try {
        // Lives until the end of the try block, so the child serves every stage and is stopped
        // before the files are deleted, also when an exception is thrown.
        NodeChild node(ProgramDirectory() + L"\\velto-node.exe", plantFile, mapFile);
        // Set once the child has reported ready, when the map exists, and before the first browser
        // is made.
        SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", mapFile.c_str());

        // The baseline comes after the child's start, so the pipe and process handles held for it
        // are not charged to the browsers.
        const ProcessFigures before = ProcessFigures::Now();
        const std::uint32_t n = o.browsers;
        // One slot per browser, null where none could be made; the later stages skip those. Each
        // worker writes only its own slots, so the vectors need no lock.
        std::vector<IVeltoBrowser*> browsers(n, nullptr);
        std::vector<double> firstMs(n, 0);
        std::atomic<std::uint32_t> wrong{0};

        const Clock::time_point createStart = Clock::now();
        {
            std::vector<std::thread> workers;
            for (std::uint32_t t = 0; t < o.threads; ++t) {
                workers.emplace_back([&, t] {
                    // Thread t takes every T-th browser: with 16 threads, thread 3 handles 3, 19,
                    // 35 and so on.
                    for (std::uint32_t i = t; i < n; i += o.threads) {
                        const Clock::time_point t0 = Clock::now();
                        IVeltoBrowser* browser = nullptr;
                        if (!NewVeltoBrowser(nullptr, nullptr, &browser) || browser == nullptr) {
                            ++wrong;
                            continue;
                        }
                        // With 16 processes browser 18 goes to P2. A browser whose browse fails is
                        // counted but kept, so that it is still released later.
                        if (!BrowseAndRead(browser, ProcessPath(i % o.processes)))
                            ++wrong;
                        firstMs[i] = Ms(Clock::now() - t0);
                        browsers[i] = browser;
                    }
                });
            }
            for (std::thread& worker : workers)
                worker.join();
        }
        const double createMs = Ms(Clock::now() - createStart);
        // Read after the joins, so the worker threads are gone and what remains above the baseline
        // belongs to the idle browsers.
        const ProcessFigures idle = ProcessFigures::Now();

        // Another process on an existing browser, one browser after the other on this thread.
        std::vector<double> againMs;
        // At most 100 browsers are tried, since they run one at a time.
        const std::uint32_t sample = std::min<std::uint32_t>(n, 100);
        for (std::uint32_t i = 0; i < sample; ++i) {
            if (browsers[i] == nullptr)
                continue;
            const Clock::time_point t0 = Clock::now();
            // Moves on to the next process, and from the last one back to the first: browser 15 of
            // 16 processes goes from P15 to P0. With a single process it is P0 again.
            if (!BrowseAndRead(browsers[i], ProcessPath((i + 1) % o.processes)))
                ++wrong;
            againMs.push_back(Ms(Clock::now() - t0));
        }

        const Clock::time_point releaseStart = Clock::now();
        {
            std::vector<std::thread> workers;
            for (std::uint32_t t = 0; t < o.threads; ++t) {
                workers.emplace_back([&, t] {
                    for (std::uint32_t i = t; i < n; i += o.threads)
                        if (browsers[i] != nullptr && browsers[i]->Release() != 0)
                            ++wrong;
                });
            }
            for (std::thread& worker : workers)
                worker.join();
        }
        const double releaseMs = Ms(Clock::now() - releaseStart);
        const ProcessFigures after = ProcessFigures::Now();

        std::printf("scale-bench: %u browsers made and first browsed on %u threads, %u processes, velto-node as a "
                    "child process\n\n",
                    n, o.threads, o.processes);
        Header();
        // At least one browser is certain here, so the division holds. For 1000 browsers made in
        // 1500 ms the first row shows 1.50 ms each and 0.75x; below 1 is within the goal.
        const double per = 1.0 / n;
        Row("create + first browse of all", Text("%.0f ms", createMs), Text("%.2f ms", createMs * per), "2000 ms",
            createMs / 2000.0);
        Row("first browse of one browser (median, with create)", Text("%.2f ms", Median(firstMs)), "", "", -1);
        Row("browse of another process on an existing browser", Text("%.2f ms", Median(againMs)), "", "", -1);
        // The lower bound guards against dividing by a median of 0. A second browse of 2 ms beside
        // a first of 8 ms gives 0.25x.
        Row("  beside the first browse", "", "", "", Median(againMs) / std::max(Median(firstMs), 1e-9));
        // Converted before subtracting, because an unsigned difference would wrap if fewer threads
        // were left than at the start. The ratio of this row uses the full count instead: 24
        // threads against 16 give 1.50x.
        const double threads = static_cast<double>(idle.threads) - before.threads;
        Row("threads with every browser idle", Text("%.0f", idle.threads), Text("%.2f", threads * per), "16",
            idle.threads / 16.0);
        // The goal is for one browser, so the baseline is taken off first: from 100 to 4100
        // handles with 1000 browsers is 4.00 each and 1.00x. An unreadable count shows n/a and no
        // ratio.
        Row("handles with every browser idle", Handles(idle),
            idle.handles == 0 ? "n/a" : Text("%.2f", (static_cast<double>(idle.handles) - before.handles) * per), "4",
            idle.handles == 0 ? -1 : (static_cast<double>(idle.handles) - before.handles) * per / 4.0);
        // Growth since the baseline, which may be negative. 128,000 KiB over 1000 browsers is 128
        // KiB each, or 0.50x of the goal.
        const double ws = static_cast<double>(idle.workingSet) - static_cast<double>(before.workingSet);
        Row("working set with every browser idle", Text("%.1f MiB", MiB(idle.workingSet)),
            Text("%.0f KiB", ws * per / 1024.0), "256 KiB", ws * per / (256.0 * 1024.0));
        const double priv = static_cast<double>(idle.privateCommitted) - static_cast<double>(before.privateCommitted);
        Row("committed private memory with every browser idle", Text("%.1f MiB", MiB(idle.privateCommitted)),
            Text("%.0f KiB", priv * per / 1024.0), "", -1);
        Row("release of all", Text("%.0f ms", releaseMs), Text("%.0f us", releaseMs * 1000.0 * per), "1000 ms",
            releaseMs / 1000.0);
        // The goal is the thread count before the first browser. The lower bound of 1 avoids
        // dividing by zero when that count could not be taken.
        Row("threads after release", Text("%.0f", after.threads), "", Text("%.0f", before.threads),
            static_cast<double>(after.threads) / std::max<std::uint32_t>(before.threads, 1));
        Row("handles after release", Handles(after), "", Handles(before), -1);
        Row("working set after release", Text("%.1f MiB", MiB(after.workingSet)), "", "", -1);
        // Only the growth over the baseline is held against the goal, so 8 MiB more than at the
        // start gives 0.50x.
        const double held = static_cast<double>(after.privateCommitted) - static_cast<double>(before.privateCommitted);
        Row("committed private memory held after release", Text("%.1f MiB", MiB(held)), "", "16 MiB", MiB(held) / 16.0);
        std::printf("\nbefore the first browser: %u threads, %s handles, working set %.1f MiB, committed private "
                    "%.1f MiB; browses or releases gone wrong: %u\n",
                    before.threads, Handles(before).c_str(), MiB(before.workingSet), MiB(before.privateCommitted),
                    wrong.load());
        // A missed goal does not change the exit code; only wrong browses or releases do.
        if (wrong.load() != 0)
            status = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scale-bench: %s\n", e.what());
        status = 1;
    }
    // A null value removes the variable. The child has ended by now, so it no longer has the two
    // files open, which could keep them from being deleted.
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
    DeleteFileW(plantFile.c_str());
    DeleteFileW(mapFile.c_str());
    return status;
}
