// A machine's service directory: a listener on the machine's address that answers each DirectoryQuery with the
// listing its provider gives at that moment, then closes. A machine has two: the legacy one and
// the XT one (the XT preface, a DirectoryQuery and a DirectoryListing in XT framing). When silent it accepts and reads but
// never answers, as a machine that hangs would.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/transport/wire/DirectoryListing.h"
#include "simnet/Acceptor.h"

namespace simnet {

class ServiceDirectory {
public:
    using Provider = std::function<std::vector<transport::wire::DirectoryEntry>()>;

    enum class Wire { Legacy, XT };

    explicit ServiceDirectory(Provider provider, Wire wire = Wire::Legacy)
        : provider_(std::move(provider)),
          wire_(wire)
    {
    }
    ~ServiceDirectory() { Stop(); }
    ServiceDirectory(const ServiceDirectory&) = delete;
    ServiceDirectory& operator=(const ServiceDirectory&) = delete;

    // The address to listen on (default 127.0.0.1); set before the first Start.
    void SetAddress(std::uint32_t address) { address_ = address; }
    // Listens (on the port of its last run when that is still free). Throws std::runtime_error.
    void Start();
    void Stop() { acceptor_.Stop(); }
    bool Running() const { return acceptor_.Running(); }
    std::uint16_t Port() const { return acceptor_.Port(); }
    void SetSilent(bool silent) { silent_ = silent; }
    // Holds each answer this long, as a slow or distant machine would.
    void SetDelay(std::chrono::milliseconds delay) { delayMs_ = delay.count(); }
    // While set, a query is answered with exactly these bytes instead of the framed listing.
    void SetRawAnswer(std::optional<transport::wire::Bytes> bytes);
    // Queries received since the directory was made.
    std::uint64_t Requests() const { return requests_; }

private:
    void Serve(const Acceptor::Socket& socket);

    bool ReceiveQuery(const Acceptor::Socket& socket);

    const Provider provider_;
    const Wire wire_;
    std::atomic<std::uint64_t> requests_{0};
    Acceptor acceptor_;
    std::uint32_t address_ = transport::LoopbackAddress();
    std::uint16_t lastPort_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<long long> delayMs_{0};
    std::mutex mutex_;  // guards rawAnswer_
    std::optional<transport::wire::Bytes> rawAnswer_;
};

}  // namespace simnet
