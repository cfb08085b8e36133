// The last listing each machine's directory gave SKSOCK.dll, shared by the library's service
// queries (which fill it through every fetch) and its connections (which read it), so that a
// connection made just after a lookup reuses the lookup's answer instead of asking again.
// Keyed by the directory's endpoint, so that every name of a machine shares one entry.
//
// Lock: mutex_ guards answers_; a leaf, held for copies only.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/DirectoryListing.h"

namespace sksock {

class DirectoryAnswers {
public:
    static DirectoryAnswers& Instance();

    void Store(const transport::Endpoint& directory, const std::vector<transport::wire::DirectoryEntry>& entries);
    // A directory that failed to answer may have moved or gone: its listing no longer counts.
    void Forget(const transport::Endpoint& directory);
    // The port of a service offered over protocol 1, from a listing younger than maxAgeMs.
    bool FindLegacyPort(const transport::Endpoint& directory, std::uint32_t maxAgeMs, const std::wstring& process,
                        const std::wstring& service, std::uint16_t& port) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Answer {
        transport::Endpoint directory;
        Clock::time_point at;
        std::vector<transport::wire::DirectoryEntry> entries;
    };
    DirectoryAnswers() = default;

    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
};

}  // namespace sksock
