// Protocol selection from "velto.ini" and the registry.
#include <gtest/gtest.h>

#include "TestSettings.h"
#include "qv/veltoXT/compat/GetEnabledProtocols.h"

namespace compat_test {
namespace {

using qv::veltoXT::compat::GetEnabledProtocols;

// Each case pairs a file, a registry switch and a service name with the protocols that must remain
// enabled.
TEST(GetEnabledProtocolsTest, SwitchesFromFileAndRegistry)
{
    struct Case {
        const char* name;
        const char* ini;  // null: no file
        const wchar_t* service;
        bool disableZrpXT;
        bool legacy;
        bool xt;
    };
    // A module's keys count only when its service is passed: CLASSADS reads the SKADS keys,
    // TimeSync the TimeSynch ones. They can switch a protocol off, but False does not undo a
    // global True. The value is matched without regard to case or trailing blanks, and 1 does not
    // count as true. If both protocols are switched off, legacy stays on.
    const Case cases[] = {
        {"no file", nullptr, nullptr, false, true, true},
        {"global XT off", "[velto]\r\nGlobal.DisableVeltoXT = True\r\n", nullptr, false, true, false},
        {"global legacy off", "[velto]\r\nGlobal.DisableVelto = true \r\n", nullptr, false, false, true},
        {"both off keeps legacy", "[velto]\r\nGlobal.DisableVelto = True\r\nGlobal.DisableVeltoXT = True\r\n", nullptr,
         false, true, false},
        {"not a boolean", "[velto]\r\nGlobal.DisableVeltoXT = 1\r\n", nullptr, false, true, true},
        {"other section", "[VeltoSockets]\r\nGlobal.DisableVeltoXT = True\r\n", nullptr, false, true, true},
        {"registry for ZRP", nullptr, L"PROCESS", true, true, false},
        {"registry only for ZRP", nullptr, L"CLASSADS", true, true, true},
        {"registry ignored without service", nullptr, nullptr, true, true, true},
        {"module cannot enable", "[velto]\r\nGlobal.DisableVelto = True\r\nSKADS.DisableVelto = False\r\n", L"CLASSADS",
         false, false, true},
        {"module disables", "[velto]\r\nZRP.DisableVeltoXT = True\r\n", L"zezirivadi_browser", false, true, false},
        {"module keys need the service", "[velto]\r\nZRP.DisableVeltoXT = True\r\n", nullptr, false, true, true},
        {"unknown service", "[velto]\r\nZRP.DisableVeltoXT = True\r\n", L"MARLOCK", false, true, true},
        {"module mapping", "[velto]\r\nTimeSynch.DisableVelto = True\r\n", L"TimeSync", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew in each pass, so that every case has its own settings in place before the
        // call.
        ProtocolSettings settings(c.ini, c.disableZrpXT);
        // Both start as the opposite of what is expected, so an output the function fails to set
        // makes the case fail.
        bool legacy = !c.legacy;
        bool xt = !c.xt;
        GetEnabledProtocols(c.service, legacy, xt);
        EXPECT_EQ(legacy, c.legacy);
        EXPECT_EQ(xt, c.xt);
    }
}

}  // namespace
}  // namespace compat_test
