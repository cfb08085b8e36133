/*
 * Starts a thread that keeps its own module loaded: the starter takes a module reference, and the
 * thread gives it back as its last act. A heap-allocated ThreadStart carries the body and the
 * reference across.
 */
#include <windows.h>

#include "platform/transport/LibraryThread.h"

#include <memory>
#include <system_error>

namespace transport {

namespace {

struct ThreadStart {
    std::function<void()> body;
    HMODULE module = nullptr;
};

DWORD WINAPI ThreadProc(void* argument)
{
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    HMODULE module = start->module;
    try {
        start->body();
    } catch (...) {
    }
    // Everything this thread owns goes before the module may.
    start.reset();
    // Drops the reference and exits in one system call; after a plain FreeLibrary the code to
    // return to could already be unmapped.
    FreeLibraryAndExitThread(module, 0);
}

}  // namespace

void StartLibraryThread(std::function<void()> body)
{
    auto start = std::make_unique<ThreadStart>();
    start->body = std::move(body);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadProc),
                            &start->module))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "module reference");
    HMODULE module = start->module;
    HANDLE thread = CreateThread(nullptr, 0, &ThreadProc, start.get(), 0, nullptr);
    if (thread == nullptr) {
        DWORD error = GetLastError();
        FreeLibrary(module);
        throw std::system_error(static_cast<int>(error), std::system_category(), "thread start");
    }
    // The thread owns the block now and may have freed it already; release only forgets the
    // pointer.
    start.release();
    CloseHandle(thread);
}

}  // namespace transport
