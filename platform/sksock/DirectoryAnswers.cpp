#include "platform/sksock/DirectoryAnswers.h"

#include "platform/sksock/FindLegacyService.h"

namespace sksock {

namespace {

bool Same(const transport::Endpoint& a, const transport::Endpoint& b) { return a.ipv4 == b.ipv4 && a.port == b.port; }

}  // namespace

DirectoryAnswers& DirectoryAnswers::Instance()
{
    static DirectoryAnswers* answers = new DirectoryAnswers();  // never destroyed: library threads may outlive statics
    return *answers;
}

void DirectoryAnswers::Store(const transport::Endpoint& directory,
                             const std::vector<transport::wire::DirectoryEntry>& entries)
{
    std::vector<transport::wire::DirectoryEntry> copy(entries);
    std::lock_guard<std::mutex> lock(mutex_);
    for (Answer& a : answers_) {
        if (Same(a.directory, directory)) {
            a.at = Clock::now();
            a.entries.swap(copy);
            return;
        }
    }
    answers_.push_back(Answer{directory, Clock::now(), std::move(copy)});
}

void DirectoryAnswers::Forget(const transport::Endpoint& directory)
{
    std::vector<transport::wire::DirectoryEntry> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (Same(it->directory, directory)) {
            gone.swap(it->entries);
            answers_.erase(it);
            return;
        }
    }
}

bool DirectoryAnswers::FindLegacyPort(const transport::Endpoint& directory, std::uint32_t maxAgeMs,
                                      const std::wstring& process, const std::wstring& service,
                                      std::uint16_t& port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Answer& a : answers_) {
        if (!Same(a.directory, directory))
            continue;
        if (Clock::now() - a.at >= std::chrono::milliseconds(maxAgeMs))
            return false;
        const transport::wire::DirectoryEntry* e = FindLegacyService(a.entries, process, service);
        if (e == nullptr)
            return false;
        port = e->port;
        return true;
    }
    return false;
}

}  // namespace sksock
