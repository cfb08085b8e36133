// What a service has received, for tests that check the client's traffic.
#pragma once

#include "simnet/ServiceHandler.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace simnet {

struct ServiceRequest {
    std::uint64_t connection = 0;
    std::uint8_t type = 0;   // first byte; 0 for an empty message
    std::wstring path;       // browse requests: the path
    std::wstring itemPath;   // request 14: the item path
    bool malformed = false;  // empty, cut short, or otherwise unreadable
    Bytes raw;               // the whole message
};

class RequestLog {
public:
    void Add(ServiceRequest request);
    std::vector<ServiceRequest> Snapshot() const;
    std::size_t Count() const;
    // Waits until at least `count` messages have been logged; false when the time ran out.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const;
    void Clear();

private:
    mutable std::mutex mutex_;  // guards requests_; a leaf lock
    mutable std::condition_variable added_;
    std::vector<ServiceRequest> requests_;
};

}  // namespace simnet
