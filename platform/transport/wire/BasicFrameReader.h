// Cuts an incoming byte stream, fed in chunks of any size, into frames whose header a Header rule
// reads: one reader for the legacy framing (FrameReader, Frame.h) and the XT framing
// (XTFrameReader, platform/qvvxtcor/wire/XTFrame.h). Bytes can be copied in (Feed) or received
// straight into the reader (Room, then Commit); the buffer grows to the frame being assembled,
// never beyond, and Trim gives a large one back. Used by one thread at a time.
//
// A Header rule has
//   View, Frame                 the protocol's frame in place in the buffer, and copied out
//   kLengthSize                 the leading header bytes that give the frame's length
//   kHeaderSize                 the header bytes before the body (at least kLengthSize)
//   Valid(p)                    false when the kLengthSize bytes at p cannot begin a frame: the
//                               stream is malformed and the reader fails for good
//   BodySize(p)                 the body's size, from kLengthSize valid bytes
//   Type(p)                     the frame's type, from a whole header
//   Fill(View&/Frame&, type, body, size)
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/transport/wire/FrameBuffer.h"

namespace transport::wire {

template <class Header>
class BasicFrameReader {
public:
    using View = typename Header::View;
    using Frame = typename Header::Frame;

    // Capacity that Trim keeps; a buffer grown beyond it for a large frame is given back.
    static constexpr std::size_t kKeptCapacity = 256u * 1024u;

    // False once the stream is malformed.
    bool Feed(const std::uint8_t* data, std::size_t size)
    {
        if (failed_)
            return false;
        buffer_.Append(data, size);
        return CheckHeader();
    }
    // Room for at least `size` bytes after the buffered ones; `size` is raised to what the frame
    // being assembled still lacks. Throws std::bad_alloc.
    std::uint8_t* Room(std::size_t& size)
    {
        if (!failed_ && buffer_.Buffered() >= Header::kLengthSize) {
            const std::size_t frame = Header::kHeaderSize + Header::BodySize(buffer_.Front());
            if (frame > buffer_.Buffered() && frame - buffer_.Buffered() > size)
                size = frame - buffer_.Buffered();
        }
        return buffer_.Room(size);
    }
    // Takes `size` bytes written into the room; false once the stream is malformed.
    bool Commit(std::size_t size)
    {
        if (failed_)
            return false;
        buffer_.Commit(size);
        return CheckHeader();
    }
    // The type of the next frame once its header is in, before its body is; false while fewer
    // than a header's bytes are buffered.
    bool NextType(std::uint8_t& type) const
    {
        if (failed_ || buffer_.Buffered() < Header::kHeaderSize)
            return false;
        type = Header::Type(buffer_.Front());
        return true;
    }
    // Takes the next complete frame; false when none is complete. A View stays valid until the
    // reader is next fed, asked for room or trimmed.
    bool Next(Frame& out) { return Take(out); }
    bool Next(View& out) { return Take(out); }
    // The frame at the front whose header is in but not all of its body.
    struct Partial {
        std::uint8_t type = 0;
        std::size_t bodySize = 0;
        const std::uint8_t* body = nullptr;  // the body's bytes buffered so far
        std::size_t buffered = 0;
    };
    // Takes the header and the buffered body bytes of such a frame, leaving the reader empty:
    // the caller receives the rest of the body itself and feeds what follows the frame. false
    // when no such frame is at the front. body stays valid until the reader is next fed, asked
    // for room or trimmed.
    bool TakePartial(Partial& out)
    {
        if (failed_ || buffer_.Buffered() < Header::kHeaderSize)
            return false;
        const std::uint8_t* p = buffer_.Front();
        const std::size_t size = Header::BodySize(p);
        const std::size_t buffered = buffer_.Buffered() - Header::kHeaderSize;
        if (buffered >= size)
            return false;
        out.type = Header::Type(p);
        out.bodySize = size;
        out.body = p + Header::kHeaderSize;
        out.buffered = buffered;
        buffer_.Consume(buffer_.Buffered());
        return true;
    }
    // Gives back a buffer grown beyond kKeptCapacity once little of it is in use.
    void Trim() noexcept { buffer_.Trim(kKeptCapacity); }
    bool Failed() const { return failed_; }
    // Bytes received but not yet taken as frames.
    std::size_t Buffered() const { return buffer_.Buffered(); }
    std::size_t Capacity() const { return buffer_.Capacity(); }

private:
    bool CheckHeader()
    {
        if (buffer_.Buffered() >= Header::kLengthSize && !Header::Valid(buffer_.Front()))
            failed_ = true;
        return !failed_;
    }

    template <class Out>
    bool Take(Out& out)
    {
        if (failed_ || buffer_.Buffered() < Header::kHeaderSize)
            return false;
        const std::uint8_t* p = buffer_.Front();
        const std::size_t size = Header::BodySize(p);
        if (buffer_.Buffered() - Header::kHeaderSize < size)
            return false;
        Header::Fill(out, Header::Type(p), p + Header::kHeaderSize, size);
        buffer_.Consume(Header::kHeaderSize + size);
        CheckHeader();
        return true;
    }

    FrameBuffer buffer_;
    bool failed_ = false;
};

}  // namespace transport::wire
