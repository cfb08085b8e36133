// A machine's service directory: a listener on the machine's address that answers each
// DirectoryQuery with the listing its provider gives at that moment, and serves further queries on
// the same connection until the client closes it, kIdleMs pass without one, or the directory stops
// (which closes every kept connection). A machine has two: the legacy one and the XT one (the XT
// preface once, then DirectoryQuery and DirectoryListing frames in XT framing). When silent it
// accepts and reads but never answers, as a machine that hangs would; a raw answer is sent, then
// the connection closes.
//
// With a version function the encoded answer is kept and sent again while the version stays the
// same: the owner changes the version after every change the provider would show, so no answer is
// older than the last change made before the query arrived.
//
// Lock: mutex_ is a leaf (the provider and the version function run with it left).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/transport/wire/DirectoryListing.h"
#include "simnet/Acceptor.h"

namespace simnet {

class ServiceDirectory {
public:
    using Provider = std::function<std::vector<transport::wire::DirectoryEntry>()>;
    // Called on the directory's connection threads before each answer.
    using Version = std::function<std::uint64_t()>;

    enum class Wire { Legacy, XT };

    explicit ServiceDirectory(Provider provider, Wire wire = Wire::Legacy, Version version = nullptr)
        : provider_(std::move(provider)),
          version_(std::move(version)),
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
    // While set, the directory closes each connection after its first answer, as a directory
    // that serves one query a connection does.
    void SetOneQueryPerConnection(bool one) { oneQuery_ = one; }
    // While set, a query is answered with exactly these bytes instead of the framed listing.
    void SetRawAnswer(std::optional<transport::wire::Bytes> bytes);
    // Queries received since the directory was made.
    std::uint64_t Requests() const { return requests_; }
    // Connections accepted since the directory was made.
    std::uint64_t Accepted() const { return acceptor_.Accepted(); }

    // Longest wait for the first query of a connection, and between queries of a kept one.
    static constexpr std::uint32_t kFirstQueryMs = 5000;
    static constexpr std::uint32_t kIdleMs = 10000;

private:
    void Serve(const Acceptor::Socket& socket);
    bool ReceivePreface(const Acceptor::Socket& socket);
    template <class Reader, class Frame>
    bool ReceiveQuery(const Acceptor::Socket& socket, Reader& reader, std::uint32_t waitMs);
    void ServeQueries(const Acceptor::Socket& socket, const std::function<bool(std::uint32_t)>& receive);
    // False when the connection is to end.
    bool Answer(const Acceptor::Socket& socket);
    // The framed listing: the kept one while the version has not changed since it was built.
    std::shared_ptr<const transport::wire::Bytes> Listing();
    transport::wire::Bytes EncodeListing() const;

    const Provider provider_;
    const Version version_;
    const Wire wire_;
    std::atomic<std::uint64_t> requests_{0};
    Acceptor acceptor_;
    std::uint32_t address_ = transport::LoopbackAddress();
    std::uint16_t lastPort_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<bool> oneQuery_{false};
    std::atomic<long long> delayMs_{0};
    std::mutex mutex_;  // guards rawAnswer_, kept_ and keptVersion_
    std::optional<transport::wire::Bytes> rawAnswer_;
    std::shared_ptr<const transport::wire::Bytes> kept_;
    std::uint64_t keptVersion_ = 0;
};

}  // namespace simnet
