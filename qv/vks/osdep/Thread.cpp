#define QV_SOURCE "qv\\vks\\osdep\\Thread"
#include "qv/vks/osdep/Thread.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/ReportUnexpectedException.h"
#include "qv/vks/osdep/OSException.h"
#include "qv/vks/osdep/ReleaseAssert.h"

#include <windows.h>
#include <process.h>

#include <exception>

namespace qv {
namespace vks {
namespace osdep {

namespace {

constexpr DWORD kNameThreadException = 0x406D1388;

// Swallows the naming exception once a debugger (if any) has seen it.
LONG CALLBACK SwallowNameThreadException(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode == kNameThreadException)
        return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

Thread::Thread() noexcept
    : handle_(nullptr),
      threadId_(0),
      started_(0),
      priorityMap_{-15, -15, -2, -1, 0, 1, 2, 15, 15}
{
}

Thread::~Thread()
{
    // The owner joins before destruction; a handle left here is only closed.
    if (handle_)
        CloseHandle(handle_);
}

void Thread::Start(const char* name, uint32_t stackSize)
{
    if (handle_)
        QV_RAISE(exception::InvalidOperation());
    started_ = 1;
    unsigned id = 0;
    const uintptr_t handle = _beginthreadex(nullptr, stackSize, &Thread::Entry, this, CREATE_SUSPENDED, &id);
    if (handle == 0) {
        const WinError error;
        started_ = 0;
        QV_RAISE(error);
    }
    handle_ = reinterpret_cast<void*>(handle);
    threadId_ = id;
    if (ResumeThread(handle_) == static_cast<DWORD>(-1)) {
        const WinError error;
        CloseHandle(handle_);
        handle_ = nullptr;
        started_ = 0;
        QV_RAISE(error);
    }
    if (name && IsDebuggerPresent())
        NameForDebugger(threadId_, name);
}

void Thread::Join()
{
    if (handle_) {
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    started_ = 0;
}

unsigned __stdcall Thread::Entry(void* self)
{
    try {
        return static_cast<Thread*>(self)->Run();
    } catch (const std::exception& e) {
        return exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
    } catch (...) {
        ReleaseAssert("unexpected exception in a thread body", QV_SOURCE, __LINE__);
    }
    return static_cast<unsigned>(E_FAIL);
}

void Thread::NameForDebugger(uint32_t threadId, const char* name) noexcept
{
    // The record of the debugger convention: {0x1000, name, thread id, flags 0}.
    const ULONG_PTR info[4] = {0x1000, reinterpret_cast<ULONG_PTR>(name), threadId, 0};
    // Called last, after any other handler has had its look.
    void* handler = AddVectoredExceptionHandler(0, &SwallowNameThreadException);
    if (!handler)
        return;
    RaiseException(kNameThreadException, 0, 4, info);
    RemoveVectoredExceptionHandler(handler);
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
