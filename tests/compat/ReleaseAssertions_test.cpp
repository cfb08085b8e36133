// What the layer reports through release assertions.
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSettings.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/GetEnabledProtocols.h"
#include "qv/vks/RefPtr.h"

namespace compat_test {
namespace {

using namespace qv::veltoXT::compat;

TEST(ReleaseAssertionsTest, BothProtocolsDisabledIsRefused)
{
    AssertionLog log;
    const std::string text = "you should not disable all protocol modes";
    const std::size_t before = log.Count(text);
    ProtocolSettings settings("[velto]\r\nGlobal.DisableVelto = True\r\nGlobal.DisableVeltoXT = True\r\n", false);
    bool legacy = false;
    bool xt = true;
    GetEnabledProtocols(nullptr, legacy, xt);
    EXPECT_TRUE(legacy);
    EXPECT_FALSE(xt);
    EXPECT_EQ(log.Count(text), before + 1);
    EXPECT_GE(log.Count("qv\\veltoXT\\compat\\GetEnabledProtocols"), 1u);
}

// With XT switched off a new manager does not try to load the XT library (a missing or unusable
// library is the XT tests' matter: this program's folder holds our real one).
TEST(ReleaseAssertionsTest, XTSwitchedOffIsNotLoaded)
{
    AssertionLog log;
    const std::string text = "failed to load Velto XT";
    ProtocolSettings settings("[velto]\r\nGlobal.DisableVeltoXT = True\r\n", false);
    const std::size_t before = log.Count(text);
    qv::vks::Status status;
    qv::vks::RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
    ASSERT_TRUE(manager);
    qv::vks::RefPtr<ClientSocketManager> again = AcquireClientSocketManager(status);
    EXPECT_EQ(again.get(), manager.get());
    EXPECT_TRUE(manager->LegacyEnabled());
    EXPECT_FALSE(manager->XtEnabled());
    EXPECT_FALSE(manager->XT());
    EXPECT_EQ(GetModuleHandleW(L"qvvxtcor.dll"), nullptr);
    EXPECT_EQ(log.Count(text), before);
}

}  // namespace
}  // namespace compat_test
