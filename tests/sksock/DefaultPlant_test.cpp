// The library against the simulated services of the default plant: each one answers a version
// offer over SKSOCK.dll's sockets, and every connection is lost when the node stops.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "qv/veltoXT/compat/LegacySocketLibrary.h"
#include "qv/vks/RefPtr.h"
#include "simnet/DefaultPlant.h"
#include "simnet/Node.h"
#include "simnet/PlantServices.h"
#include "tests/sksock/TestReceiver.h"

namespace sksocktest {
namespace {

// Runs SKSOCK.dll against a simulated node that carries the default plant, found through a map
// file named in the VELTO_NETWORK_MAP environment variable. One test connects to three services,
// has each answer a version offer, then stops the node under the open connections. The other polls
// a query on localhost until it is ready and looks for the same three services in its listing. The
// fixture sets the variable and writes the file before each test and takes both away afterwards.
class DefaultPlantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services_ = std::make_unique<simnet::PlantServices>(simnet::InstallPlant(node_, simnet::DefaultPlant()));
        node_.Start();
        wchar_t dir[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, dir);
        // GetTempPathW's result ends in a backslash, so the file name is appended directly. The
        // process id keeps two test programs running at once from overwriting each other's map.
        mapPath_ = std::wstring(dir) + L"sksock-plant-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        services_->Map().Write(std::string(mapPath_.begin(), mapPath_.end()));
        SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", mapPath_.c_str());
    }
    void TearDown() override
    {
        // The first test has already stopped the node itself, so after it this is a second Stop.
        node_.Stop();
        // A null value removes the variable, so later tests in this process do not inherit a path
        // to a deleted file.
        SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
        DeleteFileW(mapPath_.c_str());
    }

    simnet::Node node_;
    std::unique_ptr<simnet::PlantServices> services_;
    std::wstring mapPath_;
};

TEST_F(DefaultPlantTest, EveryServiceAnswersThroughTheLibrary)
{
    struct Case {
        const wchar_t* process;
        const wchar_t* service;
        Bytes offer;
    } cases[] = {
        {L"VeltoClassifieds", L"CLASSADS", {0xFD, 0x04, 0x01, 0x02, 0x03, 0x04}},
        {L"Mixer", L"PROCESS", {0xFD, 0x02, 0x01, 0x02}},
        {L"Mixer", L"ZEZIRIVADI_BROWSER", {0xFD, 0x02, 0x01, 0x02}},
    };
    std::vector<std::unique_ptr<TestReceiver>> receivers;
    std::vector<qv::veltoXT::compat::IVeltoClientSocket*> sockets;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service, c.service + std::wcslen(c.service)));
        receivers.push_back(std::make_unique<TestReceiver>());
        TestReceiver& r = *receivers.back();
        qv::veltoXT::compat::IVeltoClientSocket* socket = nullptr;
        ASSERT_EQ(NewVeltoClientSocket(nullptr, L"localhost", c.process, c.service, &r, &socket), 0);
        sockets.push_back(socket);
        ASSERT_TRUE(r.WaitForEvent(qv::veltoXT::compat::kVeltoEventConnected));
        ASSERT_EQ(socket->Send(c.offer.data(), static_cast<uint32_t>(c.offer.size()), 5000), 0);
        ASSERT_TRUE(r.WaitForMessages(1));
        ASSERT_FALSE(r.Messages()[0].empty());
        EXPECT_EQ(r.Messages()[0][0], 0xFE) << "a version choice";
    }

    node_.Stop();
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        int32_t code = 0;
        EXPECT_TRUE(receivers[i]->WaitForEvent(qv::veltoXT::compat::kVeltoEventLost, &code));
        EXPECT_LT(code, 0);
        sockets[i]->Close();
        sockets[i]->Release();
        EXPECT_TRUE(receivers[i]->WaitForCount(1));
    }
}

TEST_F(DefaultPlantTest, TheLocalMachineListsItsServices)
{
    qv::vks::RefPtr<qv::veltoXT::compat::IVeltoServiceQuery> q(
        tqa_NewVeltoServiceQuery(qv::vks::StringBase<>(L"localhost")));
    ASSERT_TRUE(q);
    qv::vks::Status status;
    bool ready = false;
    // Up to 2000 polls with 5 ms between them give the listing roughly ten seconds or more.
    for (int i = 0; i < 2000 && !ready; ++i) {
        ready = q->Poll(status);
        if (!ready)
            Sleep(5);
    }
    ASSERT_TRUE(ready);
    std::vector<std::wstring> names;
    for (const qv::veltoXT::compat::ServiceInfo& s : q->GetServices(status))
        names.push_back(std::wstring(s.process.c_str()) + L"/" + s.service.c_str());
    // The listing may hold other services as well; it has to contain these three, in any order.
    for (const wchar_t* expected : {L"VeltoClassifieds/CLASSADS", L"Mixer/PROCESS", L"Mixer/ZEZIRIVADI_BROWSER"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end())
            << std::string(expected, expected + std::wcslen(expected));
}

}  // namespace
}  // namespace sksocktest
