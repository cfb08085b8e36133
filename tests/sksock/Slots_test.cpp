// The vtable slots other modules rely on, called through plain tables of function pointers:
// the socket object's 4, 7, 8, 10, 11, 12, the query object's 2 and 4, and the receiver's 3 and 4
// (a receiver made of a plain table, so the library's calls land by position, not by name).
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "tests/sksock/TestNetwork.h"
#include "tests/sksock/TestReceiver.h"

namespace sksocktest {
namespace {

// A receiver laid out by hand: a pointer to a table of six entries.
struct TableReceiver {
    // This has to stay the first member: a caller through the interface reads the object's first
    // pointer as its table of functions.
    void** vtable;
    std::mutex mutex;
    std::condition_variable changed;
    // The first reference is the test's own, so a count back at 1 means the library has let go of
    // the receiver.
    long refs = 1;
    std::vector<int32_t> events;
    std::vector<std::vector<uint8_t>> messages;
};

// The entries are free functions that take the object as their first argument, which is where x64
// Windows passes it to a method. This one accepts two interface ids and counts a reference for
// each pointer it hands out.
HRESULT QueryInterfaceEntry(TableReceiver* self, REFIID iid, void** out)
{
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, qv::veltoXT::compat::IID_IVeltoSocketReceiver))
        return E_NOINTERFACE;
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->refs;
    *out = self;
    return S_OK;
}
ULONG AddRefEntry(TableReceiver* self)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<ULONG>(++self->refs);
}
// The notification comes before the decrement, but both happen under the mutex, so a woken waiter
// cannot look at the count until it has gone down.
ULONG ReleaseEntry(TableReceiver* self)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    self->changed.notify_all();
    return static_cast<ULONG>(--self->refs);
}
// The bytes are copied, so the test can look at them after the library's buffer is gone.
void MessageEntry(TableReceiver* self, const qv::vks::SharedBuffer& m)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    self->messages.emplace_back(m.data(), m.data() + m.size());
    self->changed.notify_all();
}
void EventEntry(TableReceiver* self, int32_t event, int32_t /*code*/)
{
    std::lock_guard<std::mutex> lock(self->mutex);
    self->events.push_back(event);
    self->changed.notify_all();
}
void NotifyEntry(TableReceiver*, int32_t) {}

// The position in this table is the contract: the library reaches messages at slot 3 and events at
// slot 4, so reordering entries would send its calls to the wrong function.
void* g_receiverTable[] = {
    reinterpret_cast<void*>(&QueryInterfaceEntry), reinterpret_cast<void*>(&AddRefEntry),
    reinterpret_cast<void*>(&ReleaseEntry),        reinterpret_cast<void*>(&MessageEntry),
    reinterpret_cast<void*>(&EventEntry),          reinterpret_cast<void*>(&NotifyEntry),
};

// Follows the object's first pointer to its table and casts the chosen entry to F. Nothing checks
// the cast, so F must spell out the exact signature, with the object as first parameter.
template <class F>
F Slot(void* object, int slot)
{
    return reinterpret_cast<F>((*static_cast<void***>(object))[slot]);
}

using SlotsTest = NetworkTest;

TEST_F(SlotsTest, SocketQueryAndReceiverSlots)
{
    TableReceiver receiver;
    receiver.vtable = g_receiverTable;
    qv::veltoXT::compat::IVeltoClientSocketNoBlock* socket = nullptr;
    ASSERT_EQ(NewVeltoClientSocketNoBlock(nullptr, L"PLANT01", L"Echoer", L"ECHO",
                                          reinterpret_cast<qv::veltoXT::compat::IVeltoSocketReceiver*>(&receiver),
                                          &socket),
              0);
    {
        std::unique_lock<std::mutex> lock(receiver.mutex);
        // Nothing is sent until event 4 has been seen as the latest event.
        ASSERT_TRUE(receiver.changed.wait_for(lock, kWaitLimit,
                                              [&] { return !receiver.events.empty() && receiver.events.back() == 4; }));
    }
    const uint8_t one[] = {1, 2, 3};
    EXPECT_EQ((Slot<int32_t (*)(void*, const void*, uint32_t, uint32_t)>(socket, 4)(socket, one, 3, 0xFFFFFFFFu)), 0);
    // The buffer takes just the first two bytes, so the echo of this message differs from that of
    // the first and their order can be checked below.
    qv::vks::SharedBuffer two(one, 2);
    EXPECT_EQ((Slot<int32_t (*)(void*, const qv::vks::SharedBuffer&)>(socket, 11)(socket, two)), 0);
    Slot<void (*)(void*)>(socket, 10)(socket);
    // The odd starting value shows that slot 12 really writes its result, which has to be 0 after
    // the call to slot 10.
    uint32_t pending = 99;
    EXPECT_EQ((Slot<int32_t (*)(void*, uint32_t&)>(socket, 12)(socket, pending)), 0);
    EXPECT_EQ(pending, 0u);
    qv::vks::SharedBuffer port;
    EXPECT_TRUE(
        (Slot<bool (*)(void*, const wchar_t*, qv::vks::SharedBuffer&)>(socket, 7)(socket, L"PEER_UDP_PORT", port)));
    EXPECT_EQ(port.size(), 2u);
    {
        std::unique_lock<std::mutex> lock(receiver.mutex);
        ASSERT_TRUE(receiver.changed.wait_for(lock, kWaitLimit, [&] { return receiver.messages.size() == 2; }));
        EXPECT_EQ(receiver.messages[0], (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(receiver.messages[1], (std::vector<uint8_t>{1, 2}));
    }
    Slot<void (*)(void*)>(socket, 8)(socket);
    socket->Release();
    std::unique_lock<std::mutex> lock(receiver.mutex);
    // The receiver lives on this function's stack, so the test waits for the library to drop its
    // references before returning.
    EXPECT_TRUE(receiver.changed.wait_for(lock, kWaitLimit, [&] { return receiver.refs == 1; }));
}

TEST_F(SlotsTest, QuerySlots)
{
    qv::veltoXT::compat::IVeltoServiceQuery* q = tqa_NewVeltoServiceQuery(qv::vks::StringBase<>(L"PLANT01"));
    ASSERT_NE(q, nullptr);
    // Slot 0 takes the first reference and returns the new count.
    EXPECT_EQ((Slot<uint32_t (*)(void*)>(q, 0)(q)), 1u);  // a new query has no reference yet
    auto poll = Slot<bool (*)(void*, qv::vks::Status&)>(q, 2);
    qv::vks::Status status;
    bool ready = false;
    // The query answers later, so slot 2 is polled up to 2000 times with 5 ms between tries.
    for (int i = 0; i < 2000 && !ready; ++i) {
        ready = poll(q, status);
        if (!ready)
            Sleep(5);
    }
    ASSERT_TRUE(ready);
    uint32_t ip = 0;
    uint16_t p = 0;
    EXPECT_TRUE((Slot<bool (*)(void*, const qv::vks::StringBase<>&, const qv::vks::StringBase<>&, uint32_t, uint32_t&,
                               uint16_t&)>(q, 4)(q, qv::vks::StringBase<>(L"Echoer"), qv::vks::StringBase<>(L"ECHO"), 1,
                                                 ip, p)));
    EXPECT_EQ(p, Echo().Port());
    // Slot 1 gives back the one reference, so the count reaches 0 and q must not be used after
    // this.
    EXPECT_EQ((Slot<uint32_t (*)(void*)>(q, 1)(q)), 0u);
}

}  // namespace
}  // namespace sksocktest
