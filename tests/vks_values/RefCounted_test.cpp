/*
 * Checks intrusive reference counting: the raw AddRef and Release, the RefPtr that calls them, the
 * locking policies and the table layout that other modules rely on. Objects start at a count of
 * zero and are destroyed by the Release that brings it back to zero. AddRef returns the new count,
 * so the tests call it as a probe and give the reference back at once. The g_live counter shows
 * whether an object still exists, and two probe classes report from their destructors whether the
 * lock is held.
 */
#include <gtest/gtest.h>

#include "qv/vks/RefCountedImplementation.h"
#include "qv/vks/RefCountedInterface.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/osdep/CriticalSection.h"

#include <thread>
#include <utility>

using namespace qv::vks;

namespace {

class IShape : public RefCountedInterface<IShape> {
public:
    virtual int Corners() = 0;
};

class IColour : public RefCountedInterface<IColour> {
public:
    virtual int Hue() = 0;
};

// Not implemented by Square, which makes it the target of the cast that must fail.
class IUnrelated : public RefCountedInterface<IUnrelated> {
public:
    virtual void Nothing() = 0;
};

// Shared by the tests and not reset by itself, so each test that uses it sets it to zero first.
int g_live = 0;

// Implements two interfaces of one object; counts live instances.
template <class Policy>
class Square : public RefCountedImplementation<IShape, Policy>, public IColour {
public:
    Square() { ++g_live; }
    ~Square() override { --g_live; }
    int Corners() override { return 4; }
    int Hue() override { return 120; }
    // Both interfaces share the one count.
    uint32_t AddRef() override { return RefCountedImplementation<IShape, Policy>::AddRef(); }
    uint32_t Release() override { return RefCountedImplementation<IShape, Policy>::Release(); }
};

// Empty on purpose: it only carries the policy as TypeParam, so the typed tests below run once for
// each policy in the list.
template <class Policy>
class CountingTest : public ::testing::Test {
};

typedef ::testing::Types<RefCountedThreadSafePolicy, RefCountedThreadUnsafePolicy, RefCountedCriticalSectionPolicy>
    Policies;
TYPED_TEST_SUITE(CountingTest, Policies);

}  // namespace

TYPED_TEST(CountingTest, NewObjectStartsAtZeroAndLastReleaseDestroys)
{
    g_live = 0;
    // The count is still zero, so nobody owns the object until the first AddRef.
    IShape* raw = new Square<TypeParam>;
    EXPECT_EQ(raw->AddRef(), 1u);
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(g_live, 1);
    // This Release destroys the object; raw must not be used after it.
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(g_live, 0);
}

TYPED_TEST(CountingTest, OwningReferencesCountCopiesAndMoves)
{
    g_live = 0;
    {
        RefPtr<IShape> a(new Square<TypeParam>);
        RefPtr<IShape> b = a;
        // The move hands over b's reference, so the count stays at two.
        RefPtr<IShape> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a, c);
        EXPECT_EQ(a->AddRef(), 3u);  // a and c, plus this one
        a->Release();
        // Drops a's reference, which leaves c as the only owner.
        a = nullptr;
        EXPECT_EQ(g_live, 1);
        // With a single reference left, releasing the old pointer before adding the new one would
        // destroy the object here.
        c = c;  // self-assignment keeps the object
        EXPECT_EQ(g_live, 1);
        EXPECT_EQ(c->Corners(), 4);
    }
    EXPECT_EQ(g_live, 0);
}

TYPED_TEST(CountingTest, DynamicCastYieldsANewReferenceOrNone)
{
    g_live = 0;
    RefPtr<IShape> shape(new Square<TypeParam>);
    {
        // Crosses from one base of Square to the other, which works only through the real type of
        // the object.
        RefPtr<IColour> colour = shape.template dynamicCast<IColour>();
        ASSERT_TRUE(colour);
        EXPECT_EQ(colour->Hue(), 120);
        // Shape, colour and this call make three: a reference taken through IColour lands in the
        // same count as one taken through IShape.
        EXPECT_EQ(colour->AddRef(), 3u);
        colour->Release();
        EXPECT_FALSE(shape.template dynamicCast<IUnrelated>());
        EXPECT_EQ(shape->AddRef(), 3u);  // the failed cast took nothing
        shape->Release();
        shape = nullptr;
        EXPECT_EQ(g_live, 1);  // colour still holds the object
    }
    EXPECT_EQ(g_live, 0);
}

TEST(RefPtr, AdoptDetachAndReset)
{
    g_live = 0;
    IShape* raw = new Square<RefCountedThreadSafePolicy>;
    // adopt takes over a reference that already exists, so one has to be taken by hand first.
    raw->AddRef();
    RefPtr<IShape> adopted = RefPtr<IShape>::adopt(raw);
    EXPECT_EQ(raw->AddRef(), 2u);  // adopt took no reference of its own
    raw->Release();
    // Gives the pointer back with its reference still counted; the caller now has to release it.
    IShape* detached = adopted.detach();
    EXPECT_FALSE(adopted);
    EXPECT_EQ(g_live, 1);
    RefPtr<IShape> again(detached);  // adds one: now 2
    // Returns the detached reference, two down to one, so the reset that follows is the last
    // release.
    detached->Release();
    again.reset();
    EXPECT_EQ(g_live, 0);
}

namespace {

// Records whether its lock is held while it is destroyed, by asking from another thread.
class LockProbe : public RefCountedImplementationEx<IRefCounted, RefCountedCriticalSectionPolicy> {
public:
    LockProbe(osdep::CriticalSection& lock, bool& heldDuringDestruction)
        : RefCountedImplementationEx(lock),
          lock_(lock),
          held_(heldDuringDestruction)
    {
    }
    // The question must come from a second thread: a critical section can be entered again by its
    // owner, so TryEnter on the destroying thread would succeed even with the lock held.
    ~LockProbe() override
    {
        std::thread other([this] {
            const bool entered = lock_.TryEnter();
            if (entered)
                lock_.Leave();
            held_ = !entered;
        });
        // The thread uses members of this object, so it has to end before the destructor does.
        other.join();
    }

private:
    // Both references must outlive the probe; the test declares their targets before the RefPtr.
    osdep::CriticalSection& lock_;
    bool& held_;
};

}  // namespace

TEST(CriticalSectionPolicy, LastReleaseDestroysUnderTheOwnersLock)
{
    osdep::CriticalSection lock;
    bool held = false;
    RefPtr<IRefCounted> probe(new LockProbe(lock, held));
    // Drops the only reference, so the destructor runs inside this call and has set held when it
    // returns.
    probe.reset();
    EXPECT_TRUE(held);
    // And the lock is free again afterwards.
    std::thread other([&] {
        // The variable is used again with the same meaning: true would say that the lock was left
        // held after the destruction.
        held = !lock.TryEnter();
        if (!held)
            lock.Leave();
    });
    other.join();
    EXPECT_FALSE(held);
}

namespace {

// Default policy: destroyed under the process-wide lock.
class SharedLockProbe : public RefCountedImplementationEx<IRefCounted, RefCountedCriticalSectionPolicy> {
public:
    // Passes no lock to the base, in contrast to LockProbe, so the policy falls back to its shared
    // one.
    explicit SharedLockProbe(bool& held)
        : held_(held)
    {
    }
    ~SharedLockProbe() override
    {
        osdep::CriticalSection& shared = RefCountedCriticalSectionPolicy::SharedLock();
        std::thread other([&] {
            const bool entered = shared.TryEnter();
            if (entered)
                shared.Leave();
            held_ = !entered;
        });
        other.join();
    }

private:
    bool& held_;
};

}  // namespace

TEST(CriticalSectionPolicy, DefaultObjectsCountUnderTheProcessLock)
{
    bool held = false;
    RefPtr<IRefCounted> probe(new SharedLockProbe(held));
    probe.reset();
    EXPECT_TRUE(held);
}

namespace {

// AddRef and Release as another module sees them: slots 0 and 1 of the object's table, taking
// the object first. The interface's own operations follow from slot 2.
typedef uint32_t (*CountSlot)(void* self);
typedef int (*CornersSlot)(void* self);

// The first word of a polymorphic object points to its table of functions; this reads that word
// and returns the table.
void* const* TableOf(void* object) { return *static_cast<void* const* const*>(object); }

}  // namespace

TEST(IRefCounted, SlotsSeenThroughAPlainTable)
{
    g_live = 0;
    // Held as IShape*, so the pointer leads to the IShape part, whose table is read and which the
    // slots expect as self.
    IShape* shape = new Square<RefCountedThreadSafePolicy>;
    void* const* table = TableOf(shape);
    // Calling a member through a plain function pointer works where the object is passed as the
    // first argument, as on 64-bit Windows. Slot numbers follow the order of declaration, so a
    // virtual function added before these would shift them and break modules built earlier.
    const CountSlot addRef = reinterpret_cast<CountSlot>(table[0]);
    const CountSlot release = reinterpret_cast<CountSlot>(table[1]);
    const CornersSlot corners = reinterpret_cast<CornersSlot>(table[2]);
    EXPECT_EQ(addRef(shape), 1u);
    EXPECT_EQ(addRef(shape), 2u);
    EXPECT_EQ(corners(shape), 4);
    EXPECT_EQ(release(shape), 1u);
    EXPECT_EQ(release(shape), 0u);
    EXPECT_EQ(g_live, 0);
}
