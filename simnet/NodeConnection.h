// The transport's side of one accepted service connection: the Connection a ServiceHandler sees.
// Send and SendRaw may be called from any thread; sends are serialised by sendMutex_. Messages
// go out in the framing of the protocol the client spoke (legacy Data frames or XT messages).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/transport/TcpSocket.h"
#include "simnet/ServiceHandler.h"

namespace simnet {

// The XT message type every service message travels as, both ways.
constexpr std::uint8_t kXTServiceMessageType = 221;

class NodeConnection : public Connection {
public:
    enum class Framing { Legacy, XT };

    explicit NodeConnection(std::shared_ptr<transport::TcpSocket> socket, Framing framing = Framing::Legacy);

    bool Send(const Bytes& message) override;
    void Close() override;
    std::uint64_t Id() const override { return id_; }

    // The message framed as this connection sends it; empty when it is too long to frame.
    Bytes Frame(const Bytes& message) const;
    // Writes bytes to the wire as they are, without a frame.
    bool SendRaw(const Bytes& bytes);
    bool Closed() const { return closed_; }
    Framing GetFraming() const { return framing_; }

private:
    const std::shared_ptr<transport::TcpSocket> socket_;
    const std::uint64_t id_;
    const Framing framing_;
    std::mutex sendMutex_;
    std::atomic<bool> closed_{false};
};

}  // namespace simnet
