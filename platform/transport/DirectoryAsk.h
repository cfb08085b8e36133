// One query to a machine's service directory as the directory poller (DirectoryPoller.h) runs
// it without a thread of its own: the same steps as AskDirectory.h (the kept connection when
// there is one, else a new one; a kept connection found closed or reset replaced once, unseen),
// each step waiting in the poller instead of blocking. The owner derives from BasicDirectoryAsk
// for its framing and says where to ask (Prepare) and what to do with the answer (Done).
//
// Threads: Prepare and Done run on the poller's thread, one ask at a time, with no lock of the
// poller held; they must not block for long (every other ask waits meanwhile) and may submit
// further asks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/transport/KeptConnections.h"
#include "platform/transport/TcpSocket.h"
#include "platform/transport/wire/BasicFrameReader.h"
#include "platform/transport/wire/ByteWriter.h"

namespace transport {

class DirectoryAsk {
public:
    DirectoryAsk(KeptConnections& kept, const wire::Bytes& opening, const wire::Bytes& query)
        : kept_(kept),
          opening_(opening),
          query_(query)
    {
    }
    virtual ~DirectoryAsk() = default;
    DirectoryAsk(const DirectoryAsk&) = delete;
    DirectoryAsk& operator=(const DirectoryAsk&) = delete;

    // Where to ask and the bound on each step; a failure code ends the ask before any traffic
    // (Done is then called with it).
    virtual std::int32_t Prepare(Endpoint& at, std::uint32_t& timeoutMs) = 0;
    // The ask ended: 0 with the answer taken (FrameAsk's Answer), or the failure of its last
    // attempt (kTimeout, kProtocolError, kPeerClosed or a socket error).
    virtual void Done(std::int32_t code) noexcept = 0;

    // The framing. Feed: 1 once a whole frame is in, 0 while more is needed, -1 malformed.
    virtual int Feed(const std::uint8_t* data, std::size_t size) = 0;
    // Bytes received beyond the answer: the connection is then not kept.
    virtual bool Leftover() const = 0;
    // Starts the framing afresh for a new connection.
    virtual void Restart() = 0;

private:
    friend class DirectoryPoller;
    KeptConnections& kept_;
    const wire::Bytes& opening_;  // sent first on a new connection (the stream's preface, if any)
    const wire::Bytes& query_;
};

// An ask in the framing Header (wire/BasicFrameReader.h); the answer is one frame.
template <class Header>
class BasicDirectoryAsk : public DirectoryAsk {
public:
    using DirectoryAsk::DirectoryAsk;

    int Feed(const std::uint8_t* data, std::size_t size) override
    {
        reader_.Feed(data, size);
        if (reader_.Next(answer_))
            return 1;
        return reader_.Failed() ? -1 : 0;
    }
    bool Leftover() const override { return reader_.Buffered() != 0; }
    void Restart() override { reader_ = wire::BasicFrameReader<Header>(); }

protected:
    typename Header::Frame& Answer() { return answer_; }

private:
    wire::BasicFrameReader<Header> reader_;
    typename Header::Frame answer_;
};

}  // namespace transport
