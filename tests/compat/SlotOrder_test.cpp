// The slot order of the layer's interfaces, pinned by calling through a plain table of function
// pointers, as another module built against these declarations does. Each probe method records
// its slot; a slot is right when calling table entry n lands in the method that records n.
#include <gtest/gtest.h>

#include <cstdint>

#include "qv/veltoXT/compat/IClientSocketNoBlock.h"
#include "qv/veltoXT/compat/IServiceQuery.h"
#include "qv/veltoXT/compat/ISocketOwner.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"

namespace compat_test {
namespace {

using namespace qv::veltoXT::compat;
using qv::vks::SharedBuffer;
using qv::vks::Status;
using qv::vks::StringBase;
using qv::vks::osdep::IPAddress;

// An object with virtual methods begins with the pointer to its function table, so the first
// pointer-sized word of object gives the table. The tests pass an interface pointer, so the table
// read is the one that interface lays out.
void* const* Table(const void* object) { return *static_cast<void* const* const*>(object); }

// Calls slot n of object as a function of the given type, with object as its first argument.
template <class Fn, class Object, class... Args>
void CallSlot(Object* object, int n, Args... args)
{
    // Neither n nor Fn is checked here: Fn must list the parameters of the method in slot n, with
    // a pointer for each reference, so Status& is passed as Status*. On x64 a member function
    // takes this as its first argument, which lets a plain function pointer make the call. The
    // result is dropped, so a slot that returns a number or bool can be called as void.
    reinterpret_cast<Fn>(Table(object)[n])(object, args...);
}

// The numbers are positions in the table, which the interface fixes; the order of the overrides
// here has no effect on it. AddRef and Release count nothing and delete nothing, so the probe can
// live on the stack.
class SocketProbe final : public IClientSocketNoBlock {
public:
    // No slot has number -1, so a call that records nothing fails the first check. Later checks
    // rely on the expected number changing: after slot 3, a call to slot 4 that records nothing
    // leaves 3 and fails.
    int hit = -1;
    std::uint32_t AddRef() override { return hit = 0, 1; }
    std::uint32_t Release() override { return hit = 1, 1; }
    void GetState(std::uint32_t&, Status&, std::uint32_t&, Status&) override { hit = 2; }
    std::uint16_t GetProtocol(Status&) override { return hit = 3, 0; }
    std::uint32_t GetHostIPv4(Status&) override { return hit = 4, 0; }
    void GetHostAddress(IPAddress&, Status&) override { hit = 5; }
    std::uint16_t GetHostPort(Status&) override { return hit = 6, 0; }
    std::uint32_t GetPeerIPv4(Status&) override { return hit = 7, 0; }
    void GetPeerAddress(IPAddress&, Status&) override { hit = 8; }
    std::uint16_t GetPeerPort(Status&) override { return hit = 9, 0; }
    // A class returned by value needs a hidden result pointer. The Microsoft x64 convention puts
    // it after this for a member function but first for a plain function, so CallSlot would hand
    // over the two the wrong way round.
    qv::vks::RefPtr<ISocketOwner> GetOwner(Status&) override { return hit = 10, nullptr; }
    void Close(Status&) override { hit = 11; }
    void WaitForConnection(std::uint32_t, Status&) override { hit = 12; }
    void SendWait(const BufferView&, bool, std::uint32_t, Status&) override { hit = 13; }
    void Send(const BufferView&, bool, Status&) override { hit = 14; }
    void Flush(Status&) override { hit = 15; }
    void SendNoBlock(const SharedBuffer&, Status&) override { hit = 16; }
    void GetPendingBytes(std::uint32_t&, Status&) override { hit = 17; }
};

TEST(SlotOrderTest, ClientSocketTableHasEighteenSlots)
{
    SocketProbe probe;
    IClientSocketNoBlock* socket = &probe;
    using S = IClientSocketNoBlock*;
    Status status;
    std::uint32_t number = 0;
    IPAddress address;
    BufferView view;
    SharedBuffer buffer;

    CallSlot<std::uint32_t (*)(S)>(socket, 0);
    EXPECT_EQ(probe.hit, 0);
    CallSlot<std::uint32_t (*)(S)>(socket, 1);
    EXPECT_EQ(probe.hit, 1);
    CallSlot<void (*)(S, std::uint32_t*, Status*, std::uint32_t*, Status*)>(socket, 2, &number, &status, &number,
                                                                            &status);
    EXPECT_EQ(probe.hit, 2);
    // Slots that take only the status; slot 10 (GetOwner) is pinned by its neighbours.
    for (int n : {3, 4, 6, 7, 9, 11, 15}) {
        // Slots 3, 4, 6, 7 and 9 return integers and 11 and 15 return nothing; one void type fits
        // them all because an integer comes back in a register that the caller may ignore.
        CallSlot<void (*)(S, Status*)>(socket, n, &status);
        EXPECT_EQ(probe.hit, n);
    }
    for (int n : {5, 8}) {
        CallSlot<void (*)(S, IPAddress*, Status*)>(socket, n, &address, &status);
        EXPECT_EQ(probe.hit, n);
    }
    CallSlot<void (*)(S, std::uint32_t, Status*)>(socket, 12, 0u, &status);
    EXPECT_EQ(probe.hit, 12);
    // Slots 13 and 14 differ by one number parameter, yet it is the recorded slot that tells them
    // apart: with SendWait and Send declared the other way round, this call would leave 14 in hit.
    CallSlot<void (*)(S, const BufferView*, bool, std::uint32_t, Status*)>(socket, 13, &view, true, 0u, &status);
    EXPECT_EQ(probe.hit, 13);
    CallSlot<void (*)(S, const BufferView*, bool, Status*)>(socket, 14, &view, true, &status);
    EXPECT_EQ(probe.hit, 14);
    CallSlot<void (*)(S, const SharedBuffer*, Status*)>(socket, 16, &buffer, &status);
    EXPECT_EQ(probe.hit, 16);
    CallSlot<void (*)(S, std::uint32_t*, Status*)>(socket, 17, &number, &status);
    EXPECT_EQ(probe.hit, 17);
}

// The test calls slots 2 to 4 of this probe; finding those in place shows that two entries, the
// room for AddRef and Release, stand before them.
class OwnerProbe final : public ISocketOwner {
public:
    int hit = -1;
    std::uint32_t AddRef() override { return hit = 0, 1; }
    std::uint32_t Release() override { return hit = 1, 1; }
    void OnReceive(const BufferView&, Status&) override { hit = 2; }
    void OnStateChange(std::uint32_t, const Status&, Status&) override { hit = 3; }
    void OnNotify(std::uintptr_t, Status&) override { hit = 4; }
};

class QueryProbe final : public IServiceQuery {
public:
    int hit = -1;
    std::uint32_t AddRef() override { return hit = 0, 1; }
    std::uint32_t Release() override { return hit = 1, 1; }
    bool Poll(bool, Status&) override { return hit = 2, false; }
    bool Poll(Status&) override { return hit = 3, false; }
    void Lookup(const StringBase<>&, const StringBase<>&, std::uint16_t&, IPAddress&, std::uint16_t&, Status&) override
    {
        hit = 4;
    }
    void LookupWithProtocol(const StringBase<>&, const StringBase<>&, std::uint16_t, IPAddress&, std::uint16_t&,
                            Status&) override
    {
        hit = 5;
    }
    void GetServices(qv::vks::Vector<ServiceInfo>&, bool, bool, Status&) override { hit = 6; }
    void RegisterEvent(qv::vks::osdep::Event&, Status&) override { hit = 7; }
    void UnregisterEvent(qv::vks::osdep::Event&) override { hit = 8; }
};

TEST(SlotOrderTest, OwnerAndQueryTables)
{
    Status status;
    OwnerProbe owner;
    ISocketOwner* o = &owner;
    using O = ISocketOwner*;
    BufferView view;
    CallSlot<void (*)(O, const BufferView*, Status*)>(o, 2, &view, &status);
    EXPECT_EQ(owner.hit, 2);
    CallSlot<void (*)(O, std::uint32_t, const Status*, Status*)>(o, 3, 5u, &status, &status);
    EXPECT_EQ(owner.hit, 3);
    CallSlot<void (*)(O, std::uintptr_t, Status*)>(o, 4, std::uintptr_t(0), &status);
    EXPECT_EQ(owner.hit, 4);

    QueryProbe query;
    IServiceQuery* q = &query;
    using Q = IServiceQuery*;
    StringBase<> name;
    std::uint16_t number = 0;
    IPAddress address;
    qv::vks::Vector<ServiceInfo> services;
    CallSlot<bool (*)(Q, bool, Status*)>(q, 2, true, &status);
    EXPECT_EQ(query.hit, 2);
    CallSlot<bool (*)(Q, Status*)>(q, 3, &status);
    EXPECT_EQ(query.hit, 3);
    CallSlot<void (*)(Q, const StringBase<>*, const StringBase<>*, std::uint16_t*, IPAddress*, std::uint16_t*,
                      Status*)>(q, 4, &name, &name, &number, &address, &number, &status);
    EXPECT_EQ(query.hit, 4);
    CallSlot<void (*)(Q, const StringBase<>*, const StringBase<>*, std::uint16_t, IPAddress*, std::uint16_t*, Status*)>(
        q, 5, &name, &name, std::uint16_t(1), &address, &number, &status);
    EXPECT_EQ(query.hit, 5);
    CallSlot<void (*)(Q, qv::vks::Vector<ServiceInfo>*, bool, bool, Status*)>(q, 6, &services, false, false, &status);
    EXPECT_EQ(query.hit, 6);
    qv::vks::osdep::Event event(false, false);
    CallSlot<void (*)(Q, qv::vks::osdep::Event*, Status*)>(q, 7, &event, &status);
    EXPECT_EQ(query.hit, 7);
    CallSlot<void (*)(Q, qv::vks::osdep::Event*)>(q, 8, &event);
    EXPECT_EQ(query.hit, 8);
}

// The Reserved methods hold places in the table. Without Reserved7, CreateSocket would move to
// slot 7 and CreateServiceQuery to 8, and the call to slot 8 would record 9. AddRef and Release
// leave hit alone, since the test does not call slots 0 and 1.
class XTProbe final : public qv::veltoXT::IVeltoXT4 {
public:
    int hit = -1;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    void Reserved2(Status&) override { hit = 2; }
    void Reserved3(Status&) override { hit = 3; }
    void Reserved4(Status&) override { hit = 4; }
    void Reserved5(Status&) override { hit = 5; }
    void Reserved6(Status&) override { hit = 6; }
    void Reserved7(Status&) override { hit = 7; }
    qv::veltoXT::IXTSocket* CreateSocket(const ServiceAddress&, bool, IUnknown*, qv::veltoXT::ISocketOwner*,
                                         Status&) override
    {
        return hit = 8, nullptr;
    }
    qv::veltoXT::IXTServiceQuery* CreateServiceQuery(const StringBase<>&, Status&) override { return hit = 9, nullptr; }
};

// The qualified name is needed: ISocketOwner alone means the compat interface, through the using
// directive. The slot numbers match that one, but slot 2 takes two more arguments and slot 3 takes
// its first Status by value, so neither owner can stand in for the other.
class XTOwnerProbe final : public qv::veltoXT::ISocketOwner {
public:
    int hit = -1;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    void OnMessage(std::uint8_t, std::uintptr_t, const BufferView&, Status&) override { hit = 2; }
    void OnStateChange(std::uint32_t, Status, Status&) override { hit = 3; }
    void OnNotify(std::uintptr_t, Status&) override { hit = 4; }
};

// Reserved3 and Reserved5 to Reserved7 keep GetProperty at slot 4, Flush at 8 and Close at 9;
// dropping one would move the methods after it down by one.
class XTSocketProbe final : public qv::veltoXT::IXTSocket {
public:
    int hit = -1;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    void Send(std::uint8_t, std::uintptr_t, const BufferView&, bool, std::uint32_t, Status&) override { hit = 2; }
    void Reserved3(Status&) override { hit = 3; }
    void GetProperty(qv::vks::VarData&, std::uint32_t, Status&) override { hit = 4; }
    void Reserved5(Status&) override { hit = 5; }
    void Reserved6(Status&) override { hit = 6; }
    void Reserved7(Status&) override { hit = 7; }
    void Flush(std::uint32_t, Status&) override { hit = 8; }
    void Close(Status&) override { hit = 9; }
};

// GetServices stands before Lookup here, at 7 and 8, while the compat query has its lookups at 4
// and 5 and GetServices at 6. The two tables are not interchangeable.
class XTQueryProbe final : public qv::veltoXT::IXTServiceQuery {
public:
    int hit = -1;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    bool Poll(Status&) override { return hit = 2, false; }
    void RegisterEvent(qv::vks::osdep::Event&, Status&) override { hit = 3; }
    void UnregisterEvent(qv::vks::osdep::Event&, Status&) override { hit = 4; }
    void Reserved5(Status&) override { hit = 5; }
    void Reserved6(Status&) override { hit = 6; }
    void GetServices(qv::vks::Vector<ServiceInfo>&, bool, bool, Status&) override { hit = 7; }
    void Lookup(const StringBase<>&, const StringBase<>&, std::uint16_t, IPAddress&, std::uint16_t&, Status&) override
    {
        hit = 8;
    }
};

TEST(SlotOrderTest, XTLibraryTables)
{
    Status status;
    XTProbe xt;
    qv::veltoXT::IVeltoXT4* x = &xt;
    using X = qv::veltoXT::IVeltoXT4*;
    ServiceAddress address;
    StringBase<> machine;
    CallSlot<void* (*)(X, const ServiceAddress*, bool, IUnknown*, qv::veltoXT::ISocketOwner*, Status*)>(
        x, 8, &address, true, static_cast<IUnknown*>(nullptr), static_cast<qv::veltoXT::ISocketOwner*>(nullptr),
        &status);
    EXPECT_EQ(xt.hit, 8);
    CallSlot<void* (*)(X, const StringBase<>*, Status*)>(x, 9, &machine, &status);
    EXPECT_EQ(xt.hit, 9);

    // The state's status travels by value, which the x64 conventions pass as a pointer to a copy.
    XTOwnerProbe owner;
    qv::veltoXT::ISocketOwner* o = &owner;
    using O = qv::veltoXT::ISocketOwner*;
    BufferView view;
    Status copy;
    CallSlot<void (*)(O, std::uint8_t, std::uintptr_t, const BufferView*, Status*)>(o, 2, std::uint8_t(221),
                                                                                    std::uintptr_t(0), &view, &status);
    EXPECT_EQ(owner.hit, 2);
    CallSlot<void (*)(O, std::uint32_t, Status*, Status*)>(o, 3, 5u, &copy, &status);
    EXPECT_EQ(owner.hit, 3);
    CallSlot<void (*)(O, std::uintptr_t, Status*)>(o, 4, std::uintptr_t(0), &status);
    EXPECT_EQ(owner.hit, 4);

    XTSocketProbe socket;
    qv::veltoXT::IXTSocket* k = &socket;
    using K = qv::veltoXT::IXTSocket*;
    qv::vks::VarData value;
    CallSlot<void (*)(K, std::uint8_t, std::uintptr_t, const BufferView*, bool, std::uint32_t, Status*)>(
        k, 2, std::uint8_t(221), std::uintptr_t(0), &view, false, 0u, &status);
    EXPECT_EQ(socket.hit, 2);
    for (int n : {3, 5, 6, 7, 9}) {
        CallSlot<void (*)(K, Status*)>(k, n, &status);
        EXPECT_EQ(socket.hit, n);
    }
    CallSlot<void (*)(K, qv::vks::VarData*, std::uint32_t, Status*)>(k, 4, &value, 1u, &status);
    EXPECT_EQ(socket.hit, 4);
    CallSlot<void (*)(K, std::uint32_t, Status*)>(k, 8, 0u, &status);
    EXPECT_EQ(socket.hit, 8);

    XTQueryProbe query;
    qv::veltoXT::IXTServiceQuery* q = &query;
    using Q = qv::veltoXT::IXTServiceQuery*;
    qv::vks::osdep::Event event(false, false);
    qv::vks::Vector<ServiceInfo> services;
    std::uint16_t number = 0;
    IPAddress ip;
    // Slot 2 is Poll, which returns a bool; it can join the void slots 5 and 6 because its result
    // is ignored.
    for (int n : {2, 5, 6}) {
        CallSlot<void (*)(Q, Status*)>(q, n, &status);
        EXPECT_EQ(query.hit, n);
    }
    // RegisterEvent and UnregisterEvent have the same parameter list, so swapping them in the
    // interface would still compile on both sides; the recorded number is what would show it.
    for (int n : {3, 4}) {
        CallSlot<void (*)(Q, qv::vks::osdep::Event*, Status*)>(q, n, &event, &status);
        EXPECT_EQ(query.hit, n);
    }
    CallSlot<void (*)(Q, qv::vks::Vector<ServiceInfo>*, bool, bool, Status*)>(q, 7, &services, false, false, &status);
    EXPECT_EQ(query.hit, 7);
    CallSlot<void (*)(Q, const StringBase<>*, const StringBase<>*, std::uint16_t, IPAddress*, std::uint16_t*, Status*)>(
        q, 8, &machine, &machine, std::uint16_t(2), &ip, &number, &status);
    EXPECT_EQ(query.hit, 8);
}

}  // namespace
}  // namespace compat_test
