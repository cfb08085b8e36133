#include "qv/vks/osdep/ReleaseAssert.h"

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/AbsTime.h"
#include "qv/vks/osdep/CriticalSection.h"
#include "qv/vks/osdep/InternalEventLog.h"
#include "qv/vks/osdep/ReleaseAssertReport.h"
#include "qv/vks/osdep/Thread.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace vks {
namespace osdep {

namespace {

const uint32_t kAssertionPriority = 1000;
const UINT kMessageBoxStyle = 0x201030;  // OK, exclamation, system-modal, service notification

// Shows the box on a thread of its own, so that the asserting thread's window state (and any
// message loop it runs) plays no part; the asserting thread waits in Join.
class MessageBoxThread : public Thread {
public:
    explicit MessageBoxThread(const std::string& text)
        : text_(text)
    {
    }
    ~MessageBoxThread() override { Join(); }

protected:
    uint32_t Run() override
    {
        MessageBoxA(nullptr, text_.c_str(), "Unexpected Program Condition!", kMessageBoxStyle);
        return 0;
    }

private:
    std::string text_;
};

// Set once the process-wide log state has been destroyed at unload; constant-initialised, so it
// can be read from any static constructor or destructor.
bool gLogStateGone = false;

// The one event log of the process and the lock that serialises it. The lock is entered with
// any other lock of the library possibly held (assertions come from anywhere), so nothing that
// runs under it takes another lock of the library. Destroyed at unload, which closes the file.
struct LogState {
    CriticalSection lock;
    std::unique_ptr<InternalEventLog> log;  // guarded by lock; kept once made
    // Guarded by lock. The lock is recursive, so when it is found set, the thread that set it is
    // this one: an assertion raised from inside the logging (such as one about the log folder),
    // which is not logged again.
    bool logging = false;
    ~LogState() { gLogStateGone = true; }
};

LogState& State()
{
    static LogState state;
    return state;
}

// Builds the state when the library loads rather than at the first assertion.
[[maybe_unused]] LogState& gLogStateAtLoad = State();

void ShowMessageBox(const char* message, const char* file, uint32_t line) noexcept
{
    try {
        char program[MAX_PATH];
        const DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
        const char* path = n > 0 && n < MAX_PATH ? program : "<unknown>";
        MessageBoxThread box(FormatReleaseAssertMessage(path, message, file, line));
        box.Start(nullptr, 0);  // no thread, no box
        box.Join();
    } catch (...) {
    }
}

bool GetProgramPath(StringBase<>& path)
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return false;
    path = StringBase<>(buffer.data(), n);
    return true;
}

void LogAssertion(const char* message, const char* file, uint32_t line, uint32_t logSize) noexcept
{
    if (gLogStateGone)
        return;
    LogState& state = State();
    CriticalSectionGuard guard(state.lock);
    if (state.logging)
        return;
    state.logging = true;
    try {
        if (!state.log) {
            StringBase<> program;
            if (GetProgramPath(program)) {
                const StringBase<> path = GetInternalEventLogPath(program);
                if (!path.empty())
                    state.log.reset(new InternalEventLog(path.c_str(), logSize, 0));
            }
        }
        if (state.log && state.log->isOpen())
            state.log->write(AbsTime::Now(), kAssertionPriority, file, line, message);
    } catch (...) {
    }
    state.logging = false;
}

}  // namespace

void ReleaseAssert(const char* message, const char* file, uint32_t line) noexcept
{
    const ReleaseAssertSettings settings = ReadReleaseAssertSettings();
    switch (settings.mode) {
    case ReleaseAssertMessageBox:
        ShowMessageBox(message, file, line);
        break;
    case ReleaseAssertEventLog:
        LogAssertion(message, file, line, settings.logSize);
        break;
    default:
        break;
    }
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
