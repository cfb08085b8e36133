#include <gtest/gtest.h>

#include "qv/vks/SharedBuffer.h"
#include "qv/vks/exception/Exception.h"

#include <cstring>
#include <string>
#include <vector>

using qv::vks::SharedBuffer;

namespace {

// Passes the size along, so zero bytes in the content are kept; an empty buffer is handled apart
// because its data pointer is null.
std::string Bytes(const SharedBuffer& b)
{
    return b.empty() ? std::string() : std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

TEST(SharedBuffer, EmptyBufferHasNoBlock)
{
    SharedBuffer b;
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.capacity(), 0u);
    b.append("x", 0);  // nothing to add: still no block
    EXPECT_EQ(b.capacity(), 0u);
    // Without a block there is nothing to own, so the answer is false and not true.
    EXPECT_FALSE(b.unique());
}

TEST(SharedBuffer, GrowthReservesTenthOrAtLeast128Bytes)
{
    struct Case {
        size_t first;       // bytes of the first append
        size_t second;      // bytes of a second append (0: none)
        uint32_t capacity;  // expected afterwards
    };
    // A block that must grow gets the needed size plus a tenth of it, but at least 128 bytes more.
    // In the last row the first append gives 1650; 1700 no longer fits, so the capacity becomes
    // 1700 + 170 = 1870.
    const Case cases[] = {
        {1, 0, 129},        // 1 + max(0, 128)
        {129, 0, 257},      // 129 + 128
        {2000, 0, 2200},    // 2000 + 200
        {1, 128, 129},      // fits exactly: no growth
        {1, 129, 258},      // 130 + 128
        {1500, 100, 1650},  // 1500 + 150, and 1600 still fits
        {1500, 200, 1870},  // 1700 + 170
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.second);
        const std::vector<char> bytes(c.first + c.second, 'a');
        SharedBuffer b;
        b.append(bytes.data(), c.first);
        b.append(bytes.data(), c.second);
        EXPECT_EQ(b.size(), c.first + c.second);
        EXPECT_EQ(b.capacity(), c.capacity);
    }
}

TEST(SharedBuffer, AppendWithinCapacityKeepsTheBytesInPlace)
{
    SharedBuffer b;
    b.append("abc", 3);
    // The first append reserved 3 + 128 = 131 bytes, so six fit without a new block and the
    // pointer must not change.
    const uint8_t* before = b.data();
    b.append("def", 3);
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(Bytes(b), "abcdef");
}

TEST(SharedBuffer, AppendToASharedBlockCopiesFirst)
{
    SharedBuffer a("hello", 5);
    SharedBuffer b = a;
    EXPECT_EQ(a.data(), b.data());
    EXPECT_FALSE(a.unique());

    // The write moves b to a block of its own, which also leaves a as the only holder of the old
    // one.
    b.append("0123456789", 10);
    EXPECT_EQ(Bytes(a), "hello");
    EXPECT_EQ(Bytes(b), "hello0123456789");
    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(a.unique());
    EXPECT_TRUE(b.unique());
}

TEST(SharedBuffer, CopyOnWriteKeepsTheCapacityOfTheSharedBlock)
{
    SharedBuffer a("x", 1);  // capacity 129
    SharedBuffer b = a;
    b.append("y", 1);
    // Two bytes sized afresh would give 2 + 128 = 130; 129 shows that the copy took over the
    // capacity of the old block.
    EXPECT_EQ(b.capacity(), 129u);
    EXPECT_EQ(Bytes(b), "xy");
}

// Bytes written into the room count only once committed, and only for the handle that wrote them.
TEST(SharedBuffer, RoomIsWrittenInPlaceAndCommittedWithoutTouchingSharers)
{
    SharedBuffer a("head", 4);
    SharedBuffer kept = a;  // shares the block until a writes
    uint8_t* at = a.room(1000);
    ASSERT_NE(at, nullptr);
    EXPECT_GE(a.capacity(), 1004u);
    EXPECT_EQ(a.size(), 4u);  // nothing taken yet
    EXPECT_NE(a.data(), kept.data());
    std::memcpy(at, "tail!", 5);
    a.commit(3);
    EXPECT_EQ(Bytes(a), "headtai");
    EXPECT_EQ(Bytes(kept), "head");

    // Room within the capacity stays in place; the next room begins after what was committed.
    const uint8_t* block = a.data();
    at = a.room(10);
    EXPECT_EQ(at, block + 7);
    std::memcpy(at, "XY", 2);
    a.commit(2);
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(Bytes(a), "headtaiXY");

    // After clear, an unshared block's memory is written again from its start.
    a.clear();
    EXPECT_EQ(a.room(5), block);
    a.commit(0);
    EXPECT_TRUE(a.empty());

    SharedBuffer fresh;
    fresh.room(1);
    EXPECT_EQ(fresh.capacity(), 129u);  // grows as append does
}

TEST(SharedBuffer, ClearLetsASharedBlockGoAndEmptiesAnUnsharedOne)
{
    SharedBuffer a("abc", 3);
    SharedBuffer b = a;
    b.clear();
    EXPECT_EQ(b.capacity(), 0u);  // let go: null handle
    EXPECT_EQ(Bytes(a), "abc");

    a.clear();  // now unshared: memory kept
    EXPECT_EQ(a.size(), 0u);
    // The pointer is null because the size is zero, although the block is still there, as the
    // capacity shows.
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.capacity(), 131u);  // 3 + 128
    a.append("z", 1);
    EXPECT_EQ(Bytes(a), "z");
    EXPECT_EQ(a.capacity(), 131u);
}

TEST(SharedBuffer, AssignmentSharesAndSelfAssignmentKeeps)
{
    SharedBuffer a("abc", 3);
    SharedBuffer b("other", 5);
    // Lets go of the block with "other" and joins a's block; no bytes are copied.
    b = a;
    EXPECT_EQ(b.data(), a.data());
    b = b;
    a = b;  // the same block: nothing changes
    EXPECT_EQ(Bytes(a), "abc");
    EXPECT_EQ(Bytes(b), "abc");
    SharedBuffer c = std::move(b);
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(Bytes(c), "abc");
    // b was emptied by the move and a lets go here, so c is the only holder left.
    a.reset();
    EXPECT_TRUE(c.unique());
}

TEST(SharedBuffer, TotalSizeBeyond32BitsIsOutOfRange)
{
    SharedBuffer b("abc", 3);
    const uint8_t* before = b.data();
    static const char dummy[1] = {0};
    // 3 + 0xFFFFFFFD is 0x100000000, one more than 32 bits can hold. Since dummy has a single
    // byte, the size has to be checked before anything is read from it.
    EXPECT_THROW(b.append(dummy, size_t(0xFFFFFFFFu) - 2), qv::vks::exception::OutOfRange);
    // Cut to 32 bits this length would be 0 and pass for an empty append, so it must be checked at
    // full width.
    EXPECT_THROW(b.append(dummy, size_t(1) << 32), qv::vks::exception::OutOfRange);
    // A refused append leaves both the block and its content as they were.
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(Bytes(b), "abc");
}
