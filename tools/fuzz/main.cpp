// skbrow-fuzz: feeds mutated inputs to the decoders of peer and file bytes.
//
//   skbrow-fuzz [--list] [--inputs N] [--seconds S] [--seed N] [--watchdog MS] [TARGET...]
//
// Every target named (all when none is) runs its seeds, then N mutated inputs (default 100000)
// or S seconds, whichever ends first, from a fixed seed (default 1), so that a run can be
// repeated exactly. Each input lies against a no-access page, so that an over-read faults; an
// input that runs longer than the watchdog (default 5000 ms) ends the program; a target's input
// must leave the COM task allocator with as many blocks as before (run with OANOCACHE=1 so that
// BSTRs are counted too). A crash, hang or finding (an oracle that disagrees, a leak, an
// allocation failure) is reported with the input, which is saved as fuzz-TARGET-N.bin. Exit
// code 0: no finding; 1: findings; 2: bad use; 3: hang; 5: crash.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AllocationSpy.h"
#include "FuzzTarget.h"
#include "GuardedInput.h"
#include "Mutator.h"
#include "tools/common/ThreadsSettle.h"
#include "tools/common/CommandLine.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

// What the crash filter and the watchdog report.
std::atomic<const char*> currentTarget{""};
std::atomic<std::uint64_t> currentIndex{0};
std::atomic<std::uint64_t> inputSerial{0};  // odd while an input runs
std::atomic<const fuzz::Bytes*> currentInput{nullptr};

void SaveInput(const char* target, std::uint64_t index, const fuzz::Bytes& input)
{
    const std::string name = std::string("fuzz-") + target + "-" + std::to_string(index) + ".bin";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        if (!input.empty())
            std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
    }
    std::printf("  input %llu (%u bytes) saved as %s:", static_cast<unsigned long long>(index),
                static_cast<unsigned>(input.size()), name.c_str());
    for (std::size_t i = 0; i < input.size() && i < 48; ++i)
        std::printf(" %02X", input[i]);
    std::printf("%s\n", input.size() > 48 ? " ..." : "");
    std::fflush(stdout);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info)
{
    std::printf("CRASH in target %s: exception 0x%08lX at %p\n", currentTarget.load(),
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                info->ExceptionRecord->ExceptionAddress);
    if (const fuzz::Bytes* input = currentInput.load())
        SaveInput(currentTarget.load(), currentIndex.load(), *input);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 5);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct Totals {
    std::uint64_t inputs = 0;
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    std::uint64_t findings = 0;
};

void RunOne(const fuzz::FuzzTarget& target, const fuzz::Bytes& input, std::uint64_t index, fuzz::GuardedInput& guard,
            bool checkBalance, Totals& totals)
{
    currentIndex = index;
    currentInput = &input;
    ++inputSerial;
    const std::int64_t before = fuzz::LiveAllocations();
    const std::uint8_t* data = guard.Place(input.data(), input.size());
    std::string finding;
    try {
        target.run(data, input.size());
        ++totals.accepted;
    } catch (const fuzz::FuzzMismatch& e) {
        finding = std::string("oracle: ") + e.what();
    } catch (const std::bad_alloc&) {
        finding = "allocation failed (a size taken from the input?)";
    } catch (...) {
        ++totals.refused;  // the decoder refused the input the way it should
    }
    const std::int64_t after = fuzz::LiveAllocations();
    if (finding.empty() && checkBalance && after != before)
        finding = "task allocator blocks " + std::to_string(before) + " before, " + std::to_string(after) + " after";
    ++inputSerial;
    currentInput = nullptr;
    ++totals.inputs;
    if (!finding.empty()) {
        ++totals.findings;
        std::printf("FINDING in target %s: %s\n", target.name, finding.c_str());
        SaveInput(target.name, index, input);
    }
}

struct Options {
    std::uint64_t inputs = 100000;
    double seconds = 0;  // 0: no time limit
    std::uint64_t seed = 1;
    unsigned watchdogMs = 5000;
    bool list = false;
    std::vector<std::string> names;  // empty: every target
    bool answered = false;           // --help or --version was answered: exit 0
};

const char kUsage[] = "usage: skbrow-fuzz [--list] [--inputs N] [--seconds S] [--seed N] [--watchdog MS] [TARGET...]\n"
                      "Feeds mutated inputs to the decoders of peer and file bytes (every target unless some are\n"
                      "named). Exit 0: no finding; 1: findings; 2: bad use; 3: hang; 5: crash.\n"
                      "  --list          list the targets\n"
                      "  --inputs N      mutated inputs of each target (default 100000)\n"
                      "  --seconds S     stop each target after S seconds\n"
                      "  --seed N        seed of the mutations (default 1)\n"
                      "  --watchdog MS   longest run of one input (default 5000)\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version of skbrow-fuzz\n";
const toolcommon::ProgramText kProgram{"skbrow-fuzz", kUsage};

// False, after the usage text, on a bad argument, and after answering --help or --version.
bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (toolcommon::AnswerHelpOrVersion(a, kProgram)) {
            o.answered = true;
            return false;
        }
        if (a == "--list")
            o.list = true;
        else if (a == "--inputs" && hasValue)
            o.inputs = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seconds" && hasValue)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--seed" && hasValue)
            o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--watchdog" && hasValue)
            o.watchdogMs = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (!a.empty() && a[0] != '-')
            o.names.push_back(a);
        else {
            toolcommon::UsageError(kProgram, "unexpected argument '" + a + "'");
            return false;
        }
    }
    return true;
}

// The crash filter and the allocation spy; answers whether balances can be checked.
bool PrepareProcess()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetUnhandledExceptionFilter(OnCrash);
    const bool balance = fuzz::InstallAllocationSpy();
    char cache[8] = {};
    if (GetEnvironmentVariableA("OANOCACHE", cache, sizeof cache) == 0)
        std::printf("note: OANOCACHE is not set; cached BSTRs may hide leaks of BSTRs\n");
    if (!balance)
        std::printf("note: no allocation spy; balances are not checked\n");
    return balance;
}

// The body of the watchdog thread: an input that has not finished after watchdogMs ends the run.
// Runs until done is set; reads what the main thread publishes in the atomics above.
void Watch(unsigned watchdogMs, const std::atomic<bool>& done)
{
    std::uint64_t seen = 0;
    DWORD since = GetTickCount();
    while (!done) {
        Sleep(100);
        const std::uint64_t now = inputSerial.load();
        if (now != seen || (now & 1) == 0) {
            seen = now;
            since = GetTickCount();
        } else if (GetTickCount() - since > watchdogMs) {
            std::printf("HANG in target %s: an input ran longer than %u ms\n", currentTarget.load(), watchdogMs);
            if (const fuzz::Bytes* input = currentInput.load())
                SaveInput(currentTarget.load(), currentIndex.load(), *input);
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
}

// One target's seeds, then its mutated inputs until the count or the time runs out; prints its
// row and answers its findings.
std::uint64_t RunTarget(const fuzz::FuzzTarget& target, const Options& o, fuzz::GuardedInput& guard, bool balance)
{
    currentTarget = target.name;
    const std::vector<fuzz::Bytes> corpus = target.seeds();
    Totals totals;
    const auto start = std::chrono::steady_clock::now();
    // Seeds first, also as a warm-up of caches that allocate once.
    for (std::size_t i = 0; i < corpus.size(); ++i)
        RunOne(target, corpus[i], i, guard, false, totals);
    fuzz::Mutator mutator(o.seed * 0x100000001B3ull + std::strlen(target.name), kMaxInput);
    for (std::uint64_t n = 0; n < o.inputs; ++n) {
        if (o.seconds > 0 && (n & 255) == 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.seconds)
            break;
        const fuzz::Bytes input = mutator.Next(corpus);
        RunOne(target, input, corpus.size() + n, guard, balance, totals);
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-14s %10llu %10llu %10llu %8llu %9.1f\n", target.name, static_cast<unsigned long long>(totals.inputs),
                static_cast<unsigned long long>(totals.accepted), static_cast<unsigned long long>(totals.refused),
                static_cast<unsigned long long>(totals.findings), took);
    std::fflush(stdout);
    return totals.findings;
}

int Run(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return options.answered ? 0 : 2;
    const std::vector<std::string>& names = options.names;
    std::vector<fuzz::FuzzTarget> chosen;
    for (const fuzz::FuzzTarget& t : fuzz::FuzzTargets())
        if (names.empty() || std::find(names.begin(), names.end(), t.name) != names.end())
            chosen.push_back(t);
    if (options.list) {
        for (const fuzz::FuzzTarget& t : fuzz::FuzzTargets())
            std::printf("%s\n", t.name);
        return 0;
    }
    if (chosen.size() != (names.empty() ? fuzz::FuzzTargets().size() : names.size())) {
        std::fprintf(stderr, "unknown target (see --list)\n");
        return 2;
    }

    const bool balance = PrepareProcess();
    std::atomic<bool> done{false};
    std::thread watchdog([&] { Watch(options.watchdogMs, done); });
    std::printf("%-14s %10s %10s %10s %8s %9s\n", "target", "inputs", "accepted", "refused", "findings", "seconds");
    std::uint64_t findings = 0;
    fuzz::GuardedInput guard(kMaxInput);
    for (const fuzz::FuzzTarget& target : chosen)
        findings += RunTarget(target, options, guard, balance);
    done = true;
    watchdog.join();
    return findings == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const toolcommon::ThreadsSettle settle;
    const int rc = Run(argc, argv);
    settle.Wait();
    return rc;
}
