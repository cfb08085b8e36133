/*
 * Starts a program with its standard input and output on two pipes, and holds the caller until the
 * line "ready" comes back. After that the input pipe serves only as a stop signal: closing it
 * gives the child end of file. The constructor and destructor share the three handles, and both
 * fall back on killing the process.
 */
#include "NodeChild.h"

#include <windows.h>

#include <stdexcept>

namespace scalebench {

namespace {

// How long the destructor waits for the child to end by itself.
constexpr DWORD kStopLimitMs = 20000;

}  // namespace

NodeChild::NodeChild(const std::wstring& program, const std::wstring& plantFile, const std::wstring& mapFile)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, ourIn = nullptr, ourOut = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &ourIn, &inherit, 0))
        throw std::runtime_error("cannot make the node's input pipe");
    qv::vks::osdep::ScopedHandle childInput(childIn);
    input_.Reset(ourIn);
    if (!CreatePipe(&ourOut, &childOut, &inherit, 0))
        throw std::runtime_error("cannot make the node's output pipe");
    qv::vks::osdep::ScopedHandle childOutput(childOut);
    output_.Reset(ourOut);
    // Both pipes were made inheritable. Our ends must not be, or the child would hold a write end
    // of its own input and see no end of file when we close ours.
    SetHandleInformation(input_.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childInput.Get();
    si.hStdOutput = childOutput.Get();
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a modifiable string. The quotes
    // keep paths with spaces whole.
    std::wstring command = L"\"" + program + L"\" --plant \"" + plantFile + L"\" --map \"" + mapFile + L"\"";
    if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start velto-node");
    CloseHandle(pi.hThread);
    process_.Reset(pi.hProcess);
    // Our copies of the child's ends go now; with its output end still open here, the read below
    // would not fail when the child dies.
    childInput.Close();
    childOutput.Close();

    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output_.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        std::size_t end;
        // One read may bring part of a line or several, so the unfinished rest stays in pending.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "ready")
                return;
        }
    }
    // The destructor does not run for an object whose constructor throws, so the child is ended
    // here.
    TerminateProcess(process_.Get(), 1);
    throw std::runtime_error("velto-node ended before it was ready");
}

NodeChild::~NodeChild()
{
    // Its last lines after "ready" are two short ones, which the pipe holds without a reader.
    input_.Close();
    if (WaitForSingleObject(process_.Get(), kStopLimitMs) != WAIT_OBJECT_0)
        TerminateProcess(process_.Get(), 1);
}

}  // namespace scalebench
