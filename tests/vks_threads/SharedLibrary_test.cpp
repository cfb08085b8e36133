/*
 * Loads two small test DLLs through SharedLibrary and checks path normalisation, symbol lookup and
 * who holds the module. GetModuleHandleW is the outside witness: it reports whether a module is
 * mapped without adding a reference of its own. The module table belongs to the whole process, so
 * the tests leave the plugin unloaded at their end, and the copy test asserts its absence before
 * it starts.
 */
#include <gtest/gtest.h>

#include "qv/vks/osdep/OSException.h"
#include "qv/vks/osdep/SharedLibrary.h"
#include "tests/vks_threads/plugin/TestPlugin.h"

#include <windows.h>

#include <utility>

using qv::vks::StringBase;
using qv::vks::osdep::SharedLibrary;
using qv::vks::osdep::WinError;

TEST(SharedLibrary, PathNormalisation)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* normalised;
    };
    // The extension is added only when the last path component is a name without a dot. A path
    // that ends in a separator, a bare drive, a trailing dot and the empty path stay as they are.
    const Case cases[] = {
        {L"qvvxtcor", L"qvvxtcor.dll"},
        {L"C:\\lib\\x.y", L"C:\\lib\\x.y"},
        {L"C:\\lib\\", L"C:\\lib\\"},
        {L"C:", L"C:"},
        {L"C:\\dir.v2\\core", L"C:\\dir.v2\\core.dll"},  // a "." in a folder does not count
        {L"core.", L"core."},
        {L"", L""},
    };
    for (const Case& c : cases) {
        // Shows the length in place of the wide text; the seven paths have different lengths, so
        // it still identifies the failing row.
        SCOPED_TRACE(::testing::Message() << StringBase<>(c.path).length());
        EXPECT_TRUE(SharedLibrary::NormalisePath(StringBase<>(c.path)).equalsExact(StringBase<>(c.normalised)));
    }
    // The stored path is the normalised one even though nothing could be loaded from it.
    EXPECT_TRUE(
        SharedLibrary(StringBase<>(L"no_such_library")).GetPath().equalsExact(StringBase<>(L"no_such_library.dll")));
}

TEST(SharedLibrary, LoadsByBareNameAndFindsSymbols)
{
    SharedLibrary lib(StringBase<>(L"vks_test_plugin"));
    ASSERT_TRUE(lib.IsLoaded());
    auto refs = reinterpret_cast<PluginRefsFunction>(lib.GetSymbol(StringBase<>(L"PluginRefs"), false));
    ASSERT_NE(refs, nullptr);
    // One reference: the plugin's own global pointer to its Plugin object.
    EXPECT_EQ(refs(), 1u);

    // The second argument marks the symbol as optional: true answers null, false raises WinError.
    EXPECT_EQ(lib.GetSymbol(StringBase<>(L"NoSuchSymbol"), true), nullptr);
    try {
        lib.GetSymbol(StringBase<>(L"NoSuchSymbol"), false);
        FAIL() << "no WinError";
    } catch (const WinError& e) {
        EXPECT_EQ(e.GetOSErrorCode(), 127u);  // ERROR_PROC_NOT_FOUND
    }
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(SharedLibrary, NotLoadedLibraryAnswersOptionalNullOrRaises)
{
    SharedLibrary missing(StringBase<>(L"no_such_library"));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.GetSymbol(StringBase<>(L"GetInterface"), true), nullptr);
    try {
        missing.GetSymbol(StringBase<>(L"GetInterface"), false);
        FAIL() << "no WinError";
    } catch (const WinError& e) {
        EXPECT_STREQ(e.what(), "library not loaded");
        EXPECT_EQ(e.GetOSErrorCode(), 9999u);
    }
    SharedLibrary empty;
    empty.Load();  // empty path: nothing
    EXPECT_FALSE(empty.IsLoaded());
}

TEST(SharedLibrary, CopyTakesItsOwnModuleReferenceAndMoveHandsItOver)
{
    const wchar_t* kName = L"vks_test_plugin.dll";
    // If the module were already mapped, the checks for null further down would prove nothing.
    ASSERT_EQ(GetModuleHandleW(kName), nullptr);
    {
        SharedLibrary original(StringBase<>(L"vks_test_plugin"));
        ASSERT_TRUE(original.IsLoaded());
        SharedLibrary copy(original);
        EXPECT_TRUE(copy.IsLoaded());
        // Drops only the reference of this object; the copy took a second one when it was made.
        original.Unload();
        EXPECT_NE(GetModuleHandleW(kName), nullptr);  // the copy keeps it loaded

        SharedLibrary moved(std::move(copy));
        // Reading the moved-from object is intended: a move has to leave it unloaded, or both
        // would free one handle.
        EXPECT_FALSE(copy.IsLoaded());
        EXPECT_TRUE(moved.IsLoaded());
        EXPECT_TRUE(moved.GetPath().equalsExact(StringBase<>(L"vks_test_plugin.dll")));

        // Move assignment frees the handle the target held before.
        SharedLibrary other(StringBase<>(L"vks_test_plugin_noentry"));
        ASSERT_TRUE(other.IsLoaded());
        other = std::move(moved);
        EXPECT_EQ(GetModuleHandleW(L"vks_test_plugin_noentry.dll"), nullptr);
        EXPECT_TRUE(other.IsLoaded());
    }
    // The last owner died with the block, so null here shows that copies, moves and Unload
    // balanced their references.
    EXPECT_EQ(GetModuleHandleW(kName), nullptr);
}

TEST(SharedLibrary, WithoutOwnershipTheHandleOutlivesTheObject)
{
    {
        SharedLibrary borrowed(StringBase<>(L"vks_test_plugin"), false);
        ASSERT_TRUE(borrowed.IsLoaded());
    }
    HMODULE still = GetModuleHandleW(L"vks_test_plugin.dll");
    ASSERT_NE(still, nullptr);
    // GetModuleHandleW added no reference, so this gives back the one that the borrowed object's
    // load left behind. Without it the plugin would stay mapped and the copy test would fail if it
    // ran later.
    FreeLibrary(still);
}
