// The simulated network and the loaded library for the XT core tests: machine PLANT01 (the local
// one) with an echo service offered over both protocols, one over legacy only and one over XT
// only, and a network map naming its two directories.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/osdep/SharedLibrary.h"
#include "tests/support/PublishedNode.h"

namespace xtcoretest {

constexpr std::uint32_t kWouldBlock = 0x8ABC5004u;
constexpr std::uint32_t kNotConnected = 0x8ABC5003u;

// The ids of this process's threads, and a wait (up to 10 s) until every thread not in before
// has ended: a library thread started since before has let go of what it held.
std::set<unsigned long> ThreadIds();
bool WaitForNewThreadsToEnd(const std::set<unsigned long>& before);

// The library's path without ".dll": bin/xt/qvvxtcor beside the test program's bin/.
std::wstring LibraryPath();

// What a socket reported to its owner, in order, with waits for tests.
class RecordingOwner : public qv::veltoXT::ISocketOwner {
public:
    struct Message {
        std::uint8_t type;
        std::vector<std::uint8_t> bytes;
    };
    struct State {
        std::uint32_t state;
        std::int32_t code;
    };

    uint32_t AddRef() override;
    uint32_t Release() override;
    void OnMessage(std::uint8_t type, std::uintptr_t value, const qv::veltoXT::compat::BufferView& data,
                   qv::vks::Status& status) override;
    void OnStateChange(std::uint32_t state, qv::vks::Status stateStatus, qv::vks::Status& status) override;
    void OnNotify(std::uintptr_t value, qv::vks::Status& status) override;

    bool WaitForState(std::uint32_t state, std::uint32_t timeoutMs = 5000);
    bool WaitForMessages(std::size_t count, std::uint32_t timeoutMs = 5000);
    // Waits until the count of references is down to count (the test's own).
    bool WaitForReferences(std::uint32_t count, std::uint32_t timeoutMs = 5000);
    std::vector<State> States();
    std::vector<Message> Messages();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint32_t refs_ = 1;  // the test's
    std::vector<State> states_;
    std::vector<Message> messages_;
};

class XTNetworkTest : public ::testing::Test {
public:
    XTNetworkTest();
    void SetUp() override;
    void TearDown() override;

    simnet::SimService& Service(const char* service) { return node_.Machine("PLANT01").Service("Mixer", service); }
    // A socket to a service of PLANT01 at the service's port.
    qv::vks::RefPtr<qv::veltoXT::IXTSocket> Connect(const char* service, RecordingOwner& owner,
                                                    qv::vks::Status& status);
    // Connects and waits for state 5.
    qv::vks::RefPtr<qv::veltoXT::IXTSocket> Connected(const char* service, RecordingOwner& owner);
    // Closes the socket and waits until the library let go of the owner (which the test may then
    // destroy).
    static void CloseAndWait(qv::veltoXT::IXTSocket& socket, RecordingOwner& owner);

    skbrow_test::PublishedNode network_;
    simnet::Node& node_;
    qv::vks::osdep::SharedLibrary library_;
    qv::vks::RefPtr<qv::veltoXT::IVeltoXT4> xt_;
};

}  // namespace xtcoretest
