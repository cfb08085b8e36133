#define QV_SOURCE "qv\\vks\\SharedBuffer"
#include "qv/vks/SharedBuffer.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"
#include "qv/vks/osdep/DebugAssert.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace qv {
namespace vks {

struct SharedBuffer::Block {
    std::atomic<uint32_t> refs;  // handles sharing the block
    uint8_t* data;               // task allocator memory, capacity bytes
    uint32_t capacity;
    // Lies in [data, data + capacity]; the size is not stored but taken as end - data.
    uint8_t* end;  // one past the last byte
};

static_assert(sizeof(std::atomic<uint32_t>) == 4, "block counts are u32");

namespace {

IMalloc* TaskAllocator()
{
    // The process task allocator lives as long as the process: never released.
    static IMalloc* const allocator = [] {
        IMalloc* m = nullptr;
        if (FAILED(CoGetMalloc(1, &m)) || !m)
            throw std::bad_alloc();
        return m;
    }();
    return allocator;
}

// Obtained while the module loads.
IMalloc* const g_taskAllocatorAtLoad = TaskAllocator();

constexpr uint32_t kMaxSize = std::numeric_limits<uint32_t>::max();

// A block with refs 1 and capacity bytes of data (none when capacity is 0).
SharedBuffer::Block* NewBlock(uint32_t capacity)
{
    static_assert(sizeof(SharedBuffer::Block) == 32 || sizeof(void*) != 8, "32-byte blocks on x64");
    void* memory = TaskAllocator()->Alloc(sizeof(SharedBuffer::Block));
    if (!memory)
        throw std::bad_alloc();
    uint8_t* data = nullptr;
    if (capacity != 0) {
        data = static_cast<uint8_t*>(TaskAllocator()->Alloc(capacity));
        if (!data) {
            // Nothing owns the header yet, so it is freed here before the throw.
            TaskAllocator()->Free(memory);
            throw std::bad_alloc();
        }
    }
    auto* block = new (memory) SharedBuffer::Block;
    block->refs.store(1);
    block->data = data;
    block->capacity = capacity;
    block->end = data;
    return block;
}

void FreeBlock(SharedBuffer::Block* block) noexcept
{
    if (block->data)
        TaskAllocator()->Free(block->data);
    block->~Block();
    TaskAllocator()->Free(block);
}

void ReleaseBlock(SharedBuffer::Block* block) noexcept
{
    // fetch_sub returns the count before the decrement, so 1 marks the last handle.
    if (block && block->refs.fetch_sub(1) == 1)
        FreeBlock(block);
}

}  // namespace

SharedBuffer::SharedBuffer(const void* bytes, std::size_t count)
    : block_(nullptr)
{
    append(bytes, count);
}

SharedBuffer::SharedBuffer(const SharedBuffer& other) noexcept
    : block_(other.block_)
{
    if (block_)
        block_->refs.fetch_add(1);
}

SharedBuffer::~SharedBuffer() { ReleaseBlock(block_); }

SharedBuffer& SharedBuffer::operator=(const SharedBuffer& other) noexcept
{
    // Handles already on the same block need no count change; otherwise the temporary leaves with
    // the old block and releases it.
    if (block_ != other.block_)
        SharedBuffer(other).swap(*this);
    return *this;
}

SharedBuffer& SharedBuffer::operator=(SharedBuffer&& other) noexcept
{
    if (this != &other)
        SharedBuffer(std::move(other)).swap(*this);
    return *this;
}

uint32_t SharedBuffer::size() const
{
    if (!block_)
        return 0;
    const std::ptrdiff_t size = block_->end - block_->data;
    if (size < 0 || static_cast<uint64_t>(size) > kMaxSize)
        QV_RAISE(exception::OutOfRange());
    return static_cast<uint32_t>(size);
}

const uint8_t* SharedBuffer::data() const noexcept
{
    return block_ && block_->end != block_->data ? block_->data : nullptr;
}

bool SharedBuffer::empty() const noexcept { return !block_ || block_->end == block_->data; }

uint32_t SharedBuffer::capacity() const noexcept { return block_ ? block_->capacity : 0; }

bool SharedBuffer::unique() const noexcept { return block_ && block_->refs.load() == 1; }

void SharedBuffer::append(const void* bytes, std::size_t count)
{
    if (count == 0)
        return;
    std::memcpy(room(count), bytes, count);
    block_->end += count;
}

uint8_t* SharedBuffer::room(std::size_t count)
{
    const uint32_t oldSize = size();
    if (count > kMaxSize - oldSize)
        QV_RAISE(exception::OutOfRange());
    const uint32_t newSize = oldSize + static_cast<uint32_t>(count);

    if (!block_) {
        block_ = NewBlock(0);
    } else if (block_->refs.load() > 1) {
        // Make it unique; the other sharers keep the old block.
        Block* copy = NewBlock(block_->capacity);
        if (oldSize != 0)
            std::memcpy(copy->data, block_->data, oldSize);
        copy->end = copy->data + oldSize;
        ReleaseBlock(block_);
        block_ = copy;
    }

    if (newSize > block_->capacity) {
        const uint64_t grown = uint64_t(newSize) + std::max<uint32_t>(newSize / 10, 128);
        const uint32_t capacity = grown > kMaxSize ? newSize : static_cast<uint32_t>(grown);
        void* data = block_->data ? TaskAllocator()->Realloc(block_->data, capacity) : TaskAllocator()->Alloc(capacity);
        if (!data)
            throw std::bad_alloc();
        block_->data = static_cast<uint8_t*>(data);
        block_->capacity = capacity;
        block_->end = block_->data + oldSize;
    }
    return block_->end;
}

void SharedBuffer::commit(std::size_t count) noexcept
{
    QV_DEBUG_ASSERT(count == 0 ||
                        (block_ && count <= static_cast<std::size_t>(block_->capacity - (block_->end - block_->data))),
                    "commit beyond the room");
    if (count != 0)
        block_->end += count;
}

void SharedBuffer::clear() noexcept
{
    if (!block_)
        return;
    // Moving end in a shared block would empty the other handles too.
    if (block_->refs.load() > 1)
        reset();
    else
        block_->end = block_->data;
}

void SharedBuffer::reset() noexcept
{
    Block* block = block_;
    block_ = nullptr;
    ReleaseBlock(block);
}

void SharedBuffer::swap(SharedBuffer& other) noexcept { std::swap(block_, other.block_); }

}  // namespace vks
}  // namespace qv
