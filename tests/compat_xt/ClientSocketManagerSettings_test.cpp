// Each manager reads the protocol switches of velto.ini as the file is then, even when the change
// keeps its size and the file looks old (the process may have read it before, unchanged).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "XTInstallation.h"
#include "XTTestNetwork.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/vks/RefPtr.h"
#include "velto/skstatic/GetVeltoINIFilePath.h"

namespace compat_xt_test {
namespace {

using namespace qv::veltoXT::compat;
using qv::vks::RefPtr;
using qv::vks::Status;
using xt_test::XTInstallation;

constexpr uint64_t kTicksPerMinute = 600000000ull;

// velto.ini where the layer finds it, removed at the end.
class VeltoIni {
public:
    VeltoIni()
        : path_(velto::skstatic::GetVeltoINIFilePath().c_str())
    {
    }
    ~VeltoIni() { std::remove(path_.c_str()); }
    VeltoIni(const VeltoIni&) = delete;
    VeltoIni& operator=(const VeltoIni&) = delete;

    // Writes bytes, then dates the file's last write ticks (FILETIME) back.
    void Write(const std::string& bytes, uint64_t ticks)
    {
        if (FILE* file = std::fopen(path_.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        HANDLE file = CreateFileA(path_.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        const uint64_t t = ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - ticks;
        FILETIME written;
        written.dwLowDateTime = static_cast<DWORD>(t);
        written.dwHighDateTime = static_cast<DWORD>(t >> 32);
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }

private:
    std::string path_;
};

bool NextManagerUsesXT()
{
    Status status;
    RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
    return manager && manager->XtEnabled();
}

TEST(ClientSocketManagerSettingsTest, EachManagerReadsTheFileAsItIsNow)
{
    XTTestNetwork net(false);
    XTInstallation installed(RealXTCore(), XTInstallation::Place::SharedDirectory);
    ASSERT_TRUE(installed.Installed());
    VeltoIni ini;
    ini.Write("[velto]\r\nGlobal.DisableVeltoXT = True \r\n", 60 * kTicksPerMinute);
    EXPECT_FALSE(NextManagerUsesXT());
    EXPECT_FALSE(NextManagerUsesXT());
    ini.Write("[velto]\r\nGlobal.DisableVeltoXT = False\r\n", 59 * kTicksPerMinute);  // same size
    EXPECT_TRUE(NextManagerUsesXT());
    EXPECT_TRUE(NextManagerUsesXT());
}

}  // namespace
}  // namespace compat_xt_test
