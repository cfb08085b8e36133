#pragma once
// Copy-on-write bytes. Copies share one block whose memory comes from the process task
// allocator, so a buffer filled in one module may be dropped in another. Handles sharing a block
// may live on different threads (the block's count is interlocked), but one handle is used by
// one thread at a time; an append through one handle is never seen through another.
#include <cstddef>
#include <cstdint>

namespace qv {
namespace vks {

class SharedBuffer {
public:
    SharedBuffer() noexcept
        : block_(nullptr)
    {
    }
    // A buffer holding a copy of the given bytes.
    SharedBuffer(const void* bytes, std::size_t count);
    SharedBuffer(const SharedBuffer& other) noexcept;
    SharedBuffer(SharedBuffer&& other) noexcept
        : block_(other.block_)
    {
        other.block_ = nullptr;
    }
    ~SharedBuffer();
    SharedBuffer& operator=(const SharedBuffer& other) noexcept;
    SharedBuffer& operator=(SharedBuffer&& other) noexcept;

    // Number of bytes; 0 for an empty buffer.
    uint32_t size() const;
    // First byte, or null when the buffer holds no bytes.
    const uint8_t* data() const noexcept;
    bool empty() const noexcept;

    // Copies count bytes to the end, first making the block unique if it is shared.
    // std::bad_alloc when memory runs out; OutOfRange when the total would exceed 4 GiB.
    void append(const void* bytes, std::size_t count);
    // Writable room for at least count bytes after the last one, first making the block unique
    // if it is shared; grows as append does and throws as append does. The room stays valid
    // until the next call that changes the buffer; commit takes what was written there.
    uint8_t* room(std::size_t count);
    // Takes count bytes written into the room given last; count is at most what it asked for.
    void commit(std::size_t count) noexcept;
    // Shared: lets the block go. Unshared: keeps the memory and empties it.
    void clear() noexcept;
    // Lets the block go.
    void reset() noexcept;
    void swap(SharedBuffer& other) noexcept;

    // Bytes allocated for the block's data (0 for an empty buffer).
    uint32_t capacity() const noexcept;
    // True when this handle is the only one on its block.
    bool unique() const noexcept;

    // The shared block; its layout is private to the implementation.
    struct Block;

private:
    Block* block_;
};

}  // namespace vks
}  // namespace qv
