/*
 * Checks loading a plugin library, calling its entry point and taking out a typed interface. Load
 * bundles the status and the result, so repeated Run calls act on the same result. PluginRefs
 * reads the count kept inside the plugin: 1 is the plugin's own reference, and each one held by a
 * result adds another. The module handle shows whether the library is still mapped after
 * everything has been let go.
 */
#include <gtest/gtest.h>

#include "qv/vks/LoadSharedLibrary.h"
#include "tests/vks_threads/plugin/TestPlugin.h"

#include <windows.h>

using namespace qv::vks;

namespace {

struct Load {
    Status status;
    SharedLibraryResult<ITestPlugin> result;

    bool Run(const wchar_t* path, uint32_t version)
    {
        // The request carries the address of status, so the outcome is written into this Load.
        const SharedLibraryRequest request{version, &status, StringBase<>(L"GetInterface")};
        return LoadSharedLibrary(StringBase<>(path), request, result);
    }
};

uint32_t PluginRefs()
{
    // GetModuleHandleW does not add a reference to the module, so looking does not keep the plugin
    // loaded.
    HMODULE m = GetModuleHandleW(L"vks_test_plugin.dll");
    if (!m)
        return 0;
    return reinterpret_cast<PluginRefsFunction>(reinterpret_cast<void*>(GetProcAddress(m, "PluginRefs")))();
}

}  // namespace

TEST(LoadSharedLibrary, YieldsTheInterfaceAndKeepsTheLibraryLoaded)
{
    Load load;
    ASSERT_TRUE(load.Run(L"vks_test_plugin", kPluginVersionOk));
    EXPECT_EQ(load.status.Code(), 0);
    ASSERT_TRUE(load.result.object);
    EXPECT_TRUE(load.result.library.IsLoaded());
    EXPECT_EQ(load.result.object->Answer(), kPluginAnswer);
    EXPECT_EQ(PluginRefs(), 2u);  // the library's own and ours

    // A second load replaces the first result: its reference goes before its library.
    ASSERT_TRUE(load.Run(L"vks_test_plugin", kPluginVersionOk));
    // Still 2: the second load took a new reference and the first result's was released. Without
    // that release it would be 3.
    EXPECT_EQ(PluginRefs(), 2u);
    // The object goes before its library, because its code lives there and could not run its own
    // release once unmapped.
    load.result.object.reset();
    EXPECT_EQ(PluginRefs(), 1u);
    load.result.library.Unload();
    EXPECT_EQ(GetModuleHandleW(L"vks_test_plugin.dll"), nullptr);
}

TEST(LoadSharedLibrary, FailuresLeaveTheResultAsItWas)
{
    struct Case {
        const wchar_t* path;
        uint32_t version;
        uint32_t code;
    };
    // A missing entry point and a missing file give the same code. The other cases reach the
    // plugin, which either reports its own failure or answers with something that is not usable as
    // an ITestPlugin.
    const Case cases[] = {
        {L"vks_test_plugin_noentry", kPluginVersionOk, 0x8ABC7021u},
        {L"no_such_library", kPluginVersionOk, 0x8ABC7021u},
        {L"vks_test_plugin", kPluginVersionFailing, kPluginFailureCode},  // a pointer, yet failing
        {L"vks_test_plugin", kPluginVersionWrongType, 0x80004005u},       // not an ITestPlugin
        {L"vks_test_plugin", kPluginVersionNull, 0x80004005u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " code " << std::hex << c.code);
        {
            // Keeps the plugin loaded so that its count can be read after the call.
            osdep::SharedLibrary keeper(StringBase<>(L"vks_test_plugin"));
            Load load;
            // An old failure is put in first, so a code or message that the load does not
            // overwrite is noticed.
            load.status.SetFailure(0x8ABC7777u, StringBase<>(L"stale message"));
            EXPECT_FALSE(load.Run(c.path, c.version));
            EXPECT_EQ(static_cast<uint32_t>(load.status.Code()), c.code);
            if (c.code == 0x8ABC7021u) {
                EXPECT_EQ(load.status.Message(), nullptr);
            }
            EXPECT_FALSE(load.result.object);
            EXPECT_FALSE(load.result.library.IsLoaded());
            // For the first two cases this is simply the keeper's plugin, untouched by the failed
            // load.
            EXPECT_EQ(PluginRefs(), 1u);  // an answered object was let go again
        }
        // Nothing stays loaded.
        EXPECT_EQ(GetModuleHandleW(L"vks_test_plugin.dll"), nullptr);
        EXPECT_EQ(GetModuleHandleW(L"vks_test_plugin_noentry.dll"), nullptr);
    }
}

TEST(LoadSharedLibrary, AFailedLoadKeepsAnEarlierResult)
{
    Load load;
    ASSERT_TRUE(load.Run(L"vks_test_plugin", kPluginVersionOk));
    // A bare pointer for comparing identity; it adds nothing to the count.
    ITestPlugin* before = load.result.object.get();
    EXPECT_FALSE(load.Run(L"vks_test_plugin", kPluginVersionWrongType));
    EXPECT_EQ(load.result.object.get(), before);
    EXPECT_TRUE(load.result.library.IsLoaded());
    EXPECT_EQ(load.result.object->Answer(), kPluginAnswer);
    // The plugin's own reference and the earlier result's; the one from the rejected answer is
    // gone.
    EXPECT_EQ(PluginRefs(), 2u);
}
