// What the layer reports through release assertions.
#include <gtest/gtest.h>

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

// Without the XT library a new manager reports it once and runs on the legacy protocol; with XT
// switched off it does not try.
TEST(ReleaseAssertionsTest, MissingXTLibraryIsReportedOncePerManager)
{
    AssertionLog log;
    const std::string text = "failed to load Velto XT";
    for (const bool xtOff : {false, true}) {
        SCOPED_TRACE(xtOff);
        ProtocolSettings settings(xtOff ? "[velto]\r\nGlobal.DisableVeltoXT = True\r\n" : nullptr, false);
        const std::size_t before = log.Count(text);
        qv::vks::Status status;
        qv::vks::RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager);
        qv::vks::RefPtr<ClientSocketManager> again = AcquireClientSocketManager(status);
        EXPECT_EQ(again.get(), manager.get());
        EXPECT_TRUE(manager->LegacyEnabled());
        EXPECT_FALSE(manager->XtEnabled());
        EXPECT_FALSE(manager->XT());
        EXPECT_EQ(log.Count(text), before + (xtOff ? 0 : 1));
    }
}

}  // namespace
}  // namespace compat_test
