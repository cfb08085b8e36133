/*
 * Runs the node as a child process and talks to it in text lines over two pipes. Start launches it
 * and hands the output pipe to a reader thread, which splits the bytes into lines and queues them;
 * Start and Command then take lines from that queue until the one they wait for arrives. Kill ends
 * the process first and joins the reader afterwards, since the reader stops only when the output
 * pipe breaks.
 */
#include "tools/soak/NodeProcess.h"

#include <stdexcept>
#include <utility>

namespace soak {

namespace {

// One limit for the whole start, however many lines come before "ready".
constexpr std::chrono::seconds kReadyLimit(60);
constexpr std::chrono::seconds kAnswerLimit(20);

// Clearing the handle makes a second close harmless, so CloseAll can run after a partial start or
// twice in a row.
void CloseIf(HANDLE& h)
{
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = nullptr;
}

}  // namespace

NodeProcess::NodeProcess(std::wstring program, std::wstring mapFile)
    : program_(std::move(program)),
      mapFile_(std::move(mapFile))
{
}

NodeProcess::~NodeProcess() { Kill(); }

void NodeProcess::Start()
{
    // Ends an earlier run and joins its reader; assigning to reader_ while it is still joinable
    // would terminate the program.
    Kill();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, ourOut = nullptr;
    if (!CreatePipe(&childIn, &input_, &inherit, 0) || !CreatePipe(&ourOut, &childOut, &inherit, 0)) {
        CloseIf(childIn);
        CloseAll();
        throw std::runtime_error("cannot make the node's pipes");
    }
    // Our ends must stay out of the child: if it inherited the write end of its own input, it
    // would never see that input end.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ourOut, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + program_ + L"\" --map \"" + mapFile_ + L"\"";
    const BOOL started =
        CreateProcessW(program_.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // Our copies of the child's ends go now. With childOut still open here, ReadFile would not
    // fail after the node's death and the join in CloseAll would block forever.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) {
        CloseHandle(ourOut);
        CloseAll();
        throw std::runtime_error("cannot start velto-node");
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // No reader is running at this point, so leftovers of the last run, such as an old
        // "ready", cannot be taken for this one's.
        lines_.clear();
        ended_ = false;
    }
    reader_ = std::thread([this, ourOut] { ReadOutput(ourOut); });

    const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
    std::string line;
    while (NextLine(line, deadline)) {
        if (line == "ready")
            return;
    }
    Kill();
    throw std::runtime_error("velto-node did not get ready");
}

std::string NodeProcess::Command(const std::string& line)
{
    if (process_ == nullptr)
        return std::string();
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        return std::string();
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    std::string answer;
    while (NextLine(answer, deadline)) {
        if (answer.rfind("ok", 0) == 0 || answer.rfind("error", 0) == 0)
            return answer;
    }
    return std::string();
}

void NodeProcess::Kill()
{
    if (process_ != nullptr) {
        TerminateProcess(process_, 1);
        // TerminateProcess only starts the termination; the wait makes sure the process is gone
        // before the reader is joined.
        WaitForSingleObject(process_, INFINITE);
    }
    CloseAll();
}

void NodeProcess::CloseAll()
{
    // The reader ends when the node's end of the output pipe is gone with the process.
    if (reader_.joinable())
        reader_.join();
    CloseIf(input_);
    CloseIf(process_);
}

void NodeProcess::ReadOutput(HANDLE output)
{
    // Holds an incomplete line between reads: after "ok\nrea" the line "ok" is queued and "rea"
    // waits for its newline.
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(std::move(line));
            }
            changed_.notify_all();
        }
    }
    CloseHandle(output);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool NodeProcess::NextLine(std::string& line, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Lines queued before the node ended are still delivered; the end counts only once the queue
    // is empty.
    if (!changed_.wait_until(lock, deadline, [this] { return !lines_.empty() || ended_; }) || lines_.empty())
        return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

}  // namespace soak
