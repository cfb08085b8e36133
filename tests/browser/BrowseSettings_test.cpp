// The browser's time-out settings and the master-server count that scales the class-ads wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "browser/BrowseSettings.h"

namespace {

// Checks the time-outs read from an ini file and the number of master servers found through a
// network map. Both tests write their cases in turn to one temporary file and call the function
// after each write, so they also show that the file is read again every time. The process id in
// the file name keeps test processes running side by side from overwriting each other's file.
std::string TempFile(const char* name)
{
    char folder[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name + std::to_string(GetCurrentProcessId());
}

void Write(const std::string& path, const std::string& text)
{
    // Truncating drops the previous case's text. The stream closes when the function returns, so
    // the text is in the file before the reader opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

TEST(BrowseSettings, SecondsBecomeMillisecondsAndMasterServersScaleTheClassAdsWait)
{
    // The class-ads wait is multiplied by one more than the number of masters: 5000 ms with 2
    // masters gives 15000. The other two are not scaled, so 7 seconds stay 7000 ms. A setting of 0
    // is kept and not replaced by the default.
    const struct {
        const char* ini;
        std::uint32_t masters;
        skbrow::BrowseTimeouts expected;
    } cases[] = {
        {"", 0, {5000, 5000, 5000}},
        {"[VeltoSockets]\r\nProcManTimeoutSeconds=0\r\n", 0, {0, 5000, 5000}},
        {"[VeltoSockets]\r\nClassAdsTimeoutSeconds=2\r\n", 0, {5000, 5000, 2000}},
        {"[VeltoSockets]\r\nCtrlEnvTimeoutSeconds=7\r\n", 2, {5000, 7000, 15000}},
        {"[Other]\r\nProcManTimeoutSeconds=9\r\n", 1, {5000, 5000, 10000}},
    };
    const std::string path = TempFile("browse-settings-");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        Write(path, c.ini);
        const skbrow::BrowseTimeouts t = skbrow::ReadBrowseTimeouts(path.c_str(), c.masters);
        EXPECT_EQ(t.procManMs, c.expected.procManMs);
        EXPECT_EQ(t.ctrlEnvMs, c.expected.ctrlEnvMs);
        EXPECT_EQ(t.classAdsMs, c.expected.classAdsMs);
    }
    std::remove(path.c_str());
    // A missing file keeps every default.
    const skbrow::BrowseTimeouts t = skbrow::ReadBrowseTimeouts(path.c_str(), 0);
    EXPECT_EQ(t.procManMs, 5000u);
}

// The legacy library names the master servers through the network map: the local machine and
// repeats (case ignored) are not counted.
TEST(BrowseSettings, CountMasterServersSkipsTheLocalMachineAndRepeats)
{
    // In the second case LOCAL1 is the local machine and M2 repeats m2, which leaves m2 and m3, so
    // 2.
    const struct {
        const char* map;
        std::uint32_t expected;
    } cases[] = {
        {"user-machine-name Local1\n", 0},
        {"user-machine-name Local1\nmaster LOCAL1\nmaster m2\nmaster M2\nmaster m3\n", 2},
        {"host-machine-name Host7\nmaster host7\nmaster other\n", 1},
    };
    const std::string path = TempFile("browse-map-");
    const std::wstring widePath(path.begin(), path.end());
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", widePath.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        Write(path, c.map);
        EXPECT_EQ(skbrow::CountMasterServers(), c.expected);
    }
    // The variable belongs to the whole process, so it is removed before later tests run.
    SetEnvironmentVariableW(L"VELTO_NETWORK_MAP", nullptr);
    std::remove(path.c_str());
}

}  // namespace
