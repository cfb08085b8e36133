// Strings, vectors and status messages live in COM task-allocator memory and free all of it.
#include <gtest/gtest.h>

#include <objbase.h>

#include "qv/vks/Status.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"
#include "tests/support/TaskAllocatorSpy.h"

using namespace qv::vks;

TEST(TaskMemory, BuffersComeFromTheTaskAllocator)
{
    // CoGetMalloc hands out a reference, which the Release at the end of the test gives back.
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
    StringBase<> s(L"abc");
    StringVector v;
    v.push_back(s);
    // Three characters and the terminator, with no header or spare room: 4 x 2 = 8 bytes.
    EXPECT_EQ(malloc->GetSize(const_cast<wchar_t*>(s.c_str())), 4 * sizeof(wchar_t));
    // At least one element, since the vector may reserve room for more.
    EXPECT_GE(malloc->GetSize(v.begin()), sizeof(StringBase<>));
    malloc->Release();
}

TEST(TaskMemory, EverythingAllocatedIsFreed)
{
    skbrow_test::TaskAllocatorSpy counter;
    if (!counter.Register())
        GTEST_SKIP() << "CoRegisterMallocSpy is not available";
    {
        // The block around these objects ends their lives before the final count is read.
        StringBase<> s(L"abc");
        s.append(L"defghijk");
        s.assign(L"x");
        s = s + StringBase<>(L"yz");
        NarrowString n(s);
        StringBase<> back(n);
        StringVector v;
        for (int i = 0; i < 20; ++i)
            v.push_back(s);
        StringVector copy(v);
        copy.erase(3);
        Status status;
        status.SetFailure(0x8ABC7007u, L"message");
        Status other(status);
        other.SetSuccess();
        status = other;
        // Proves that the spy sees these allocations; otherwise the zero expected below would say
        // nothing.
        EXPECT_GT(counter.Live(), 0u);
    }
    EXPECT_EQ(counter.Live(), 0u);
}
