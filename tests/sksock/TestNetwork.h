// A small simulated network for the library's tests: machine PLANT01 (the local one) with an echo
// service and two more services, machine PLANT02 with one, and a network map naming both.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/PublishedNode.h"

namespace sksocktest {

class NetworkTest : public ::testing::Test {
public:  // the tables of cases reach the network through the fixture
    NetworkTest();
    void SetUp() override;
    // Stops the node before the derived fixture's members go; the map goes with the fixture.
    void TearDown() override { network_.Stop(); }

    // Rewrites the map and names it again: the node's machines plus whatever edit adds. Peers get
    // the library's default time-out; ShortTimeout() is for tests that wait for one to pass.
    void WriteMap(const std::function<void(simnet::NetworkMapFile&)>& edit = nullptr);

    void ShortTimeout()
    {
        WriteMap([](simnet::NetworkMapFile& m) { m.timeoutMs = 300; });
    }
    // Points the library at this test's map.
    void UseMap();

    simnet::SimService& Echo() { return node_.Machine("PLANT01").Service("Echoer", "ECHO"); }

    skbrow_test::PublishedNode network_;
    simnet::Node& node_;
};

}  // namespace sksocktest
