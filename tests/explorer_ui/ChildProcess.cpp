/*
 * Starts a program with its standard input and output on pipes and lets the test talk to it line
 * by line. A reader thread cuts the output into lines and wakes WaitLine through a mutex and a
 * condition variable. Destruction depends on order: the process must be over before the reader is
 * joined, and the reader before the output handle is closed.
 */
#include "tests/explorer_ui/ChildProcess.h"

#include <algorithm>
#include <stdexcept>

namespace explorer_ui {
namespace {

std::wstring BesideThisProgram(const std::wstring& file)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    // Keeps the last separator. If there were none, npos + 1 wraps to 0 and leaves the bare file
    // name.
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + file;
}

// This process's environment, without VELTO_NETWORK_MAP when asked, as CreateProcessW takes it.
std::vector<wchar_t> Environment(bool withNetworkMap)
{
    std::vector<wchar_t> block;
    wchar_t* env = GetEnvironmentStringsW();
    const std::wstring drop = L"VELTO_NETWORK_MAP=";
    for (const wchar_t* p = env; *p != L'\0'; p += wcslen(p) + 1) {
        const std::wstring entry(p);
        // Compares at most 18 characters, ignoring case. The "=" is part of the match, so a
        // variable named VELTO_NETWORK_MAP2 would be kept.
        if (!withNetworkMap &&
            CompareStringOrdinal(entry.c_str(), static_cast<int>(std::min(entry.size(), drop.size())), drop.c_str(),
                                 static_cast<int>(drop.size()), TRUE) == CSTR_EQUAL)
            continue;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
    // The block ends with an empty string, a second null after the last entry's own.
    block.push_back(L'\0');
    return block;
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring& program, const std::wstring& args, bool withNetworkMap)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &input_, &inherit, 0) || !CreatePipe(&output_, &childOut, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // The child must not inherit the test's ends: holding a write end of its own input, it would
    // never see that input end.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring path = BesideThisProgram(program);
    std::wstring command = L"\"" + path + L"\" " + args;
    std::vector<wchar_t> env = Environment(withNetworkMap);
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                        env.data(), nullptr, &si, &pi);
    // The child has its own copies by now. Were childOut left open here, the reader would never
    // see the output end.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        CloseHandle(input_);
        CloseHandle(output_);
        throw std::runtime_error("CreateProcessW failed");
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    id_ = pi.dwProcessId;
    reader_ = std::thread([this] { Read(); });
}

ChildProcess::~ChildProcess()
{
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
        TerminateProcess(process_, 1);
    // TerminateProcess only starts the ending, so this waits until the process is really gone.
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(input_);
    reader_.join();  // the output ends with the process
    CloseHandle(output_);
    CloseHandle(process_);
}

void ChildProcess::Read()
{
    char buffer[512];
    DWORD n = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (DWORD i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                // partial_ lives across reads, so a line split between two buffers is joined, and
                // "ready\r" followed by "\n" in the next read still gives "ready".
                if (!partial_.empty() && partial_.back() == '\r')
                    partial_.pop_back();
                lines_.push_back(partial_);
                partial_.clear();
            } else {
                partial_ += buffer[i];
            }
        }
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::string ChildProcess::WaitLine(const std::string& prefix, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    // The lines are searched before ended_ is looked at, so a line printed just before the end is
    // still found. Lines are never removed: one that came before the call matches at once, and the
    // same prefix finds the same line again.
    changed_.wait_for(lock, timeout, [&] {
        for (const std::string& line : lines_)
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found = line;
                return true;
            }
        return ended_;
    });
    return found;
}

void ChildProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool ChildProcess::WaitExit(std::chrono::milliseconds timeout)
{
    return WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

HWND ChildProcess::Window(const wchar_t* className) const
{
    // Other processes may have windows of the same class, so the search goes on after each one
    // until the process id matches.
    for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, className, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == id_)
            return w;
    }
    return nullptr;
}

}  // namespace explorer_ui
