// A small simulated network for the library's tests: machine PLANT01 (the local one) with an echo
// service and two more services, machine PLANT02 with one, and a network map naming both.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "simnet/Node.h"

namespace sksocktest {

// Answers every message with the same bytes.
class EchoHandler : public simnet::ServiceHandler {
public:
    void OnMessage(const simnet::ConnectionPtr& connection, const simnet::Bytes& message) override
    {
        connection->Send(message);
    }
};

class NetworkTest : public ::testing::Test {
public:  // the tables of cases reach the network through the fixture
    void SetUp() override;
    void TearDown() override;

    // Rewrites the map: the node's machines plus whatever edit adds. Peers get the library's
    // default time-out; ShortTimeout() is for tests that wait for one to pass.
    void WriteMap(const std::function<void(simnet::NetworkMapFile&)>& edit = nullptr);

    void ShortTimeout()
    {
        WriteMap([](simnet::NetworkMapFile& m) { m.timeoutMs = 300; });
    }
    // Points the library at this test's map.
    void UseMap();

    simnet::SimService& Echo() { return node_.Machine("PLANT01").Service("Echoer", "ECHO"); }

    simnet::Node node_;
    std::string mapPath_;
    std::wstring mapPathW_;
};

}  // namespace sksocktest
