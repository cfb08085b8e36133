#include "tests/sksock/TestNetwork.h"

#include <windows.h>

#include <cstdio>

namespace sksocktest {

void NetworkTest::SetUp()
{
    simnet::SimMachine& local = node_.AddMachine("PLANT01");
    simnet::SimServiceSpec echo;
    echo.process = "Echoer";
    echo.service = "ECHO";
    local.AddService(echo, std::make_shared<EchoHandler>());
    simnet::SimServiceSpec both;
    both.process = "Mixer";
    both.service = "ZEZIRIVADI_BROWSER";
    both.protocols = 3;
    both.list1 = {1, 2};
    both.list2 = {0xFFFF};
    both.text1 = "first";
    both.text2 = "Kessel \xE2\x84\x96 3 \xE6\xB0\xB4";  // "Kessel No. 3" with U+2116 and U+6C34
    both.data = {0x00, 0x01, 0xFE};
    local.AddService(both, std::make_shared<EchoHandler>());
    simnet::SimServiceSpec xtOnly;
    xtOnly.process = "Mixer";
    xtOnly.service = "ALARMS";
    xtOnly.protocols = 2;
    local.AddService(xtOnly, std::make_shared<EchoHandler>());

    simnet::SimMachine& remote = node_.AddMachine("PLANT02");
    simnet::SimServiceSpec process;
    process.process = "ProcMan";
    process.service = "PROCESS";
    remote.AddService(process, std::make_shared<EchoHandler>());
    node_.Start();

    wchar_t dir[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, dir);
    std::wstring path = std::wstring(dir) + L"sksock-map-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    mapPathW_ = path;
    mapPath_.assign(path.begin(), path.end());
    WriteMap();
    UseMap();
}

void NetworkTest::UseMap() { SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", mapPathW_.c_str()); }

void NetworkTest::TearDown()
{
    node_.Stop();
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
    std::remove(mapPath_.c_str());
}

void NetworkTest::WriteMap(const std::function<void(simnet::NetworkMapFile&)>& edit)
{
    simnet::NetworkMapFile map = node_.Map();
    map.localMachine = "PLANT01";
    map.refreshMs = 100;
    map.retryMs = 50;
    if (edit)
        edit(map);
    map.Write(mapPath_);
}

}  // namespace sksocktest
