// Loading the XT core library as an installation does: from the folder the registry names, else
// from the shared folder's "Velto XT"; a missing or unusable library leaves the legacy protocol
// only, and a library planted in the current directory is never loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "RecordingOwner.h"
#include "TestSettings.h"
#include "XTInstallation.h"
#include "XTTestNetwork.h"
#include "qv/veltoXT/compat/ClientSocket.h"
#include "qv/veltoXT/compat/ClientSocketManager.h"
#include "qv/veltoXT/compat/ConnectionState.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/osdep/path.h"

namespace compat_xt_test {
namespace {

using namespace qv::veltoXT::compat;
using compat_test::AssertionLog;
using compat_test::RecordingOwner;
using qv::vks::RefPtr;
using qv::vks::Status;
using xt_test::LoadedXTCorePath;
using xt_test::LoadedXTCorePathAfterUnload;
using xt_test::XTInstallation;

constexpr std::chrono::milliseconds kLong{10000};
// Rows in the log are counted by this text, so it must stay word for word what the layer reports.
const char kLoadFailed[] = "failed to load Velto XT";
const char kNotCastable[] =
    "if getInterfaceFunc() succeeds, the returned pointer should be castable to the desired interface";

// Gives a path and creates nothing. The name is joined straight to the temp directory, which must
// therefore end in a separator; the process id keeps parallel runs apart, as in xt-install-4120
// for process 4120.
std::wstring TempFolder(const wchar_t* name)
{
    const qv::vks::StringBase<> temp = qv::vks::osdep::GetTempDirectory();
    return std::wstring(temp.c_str(), temp.length()) + name + std::to_wstring(GetCurrentProcessId());
}

// The protocol a socket to the both-protocols echo service connects with, under the live manager.
std::uint16_t ConnectedProtocol()
{
    RefPtr<RecordingOwner> owner(new RecordingOwner());
    Status status;
    RefPtr<ClientSocket> socket = CreateClientSocket(Address(L"ECHO3"), nullptr, owner.get(), true, status);
    // 0 stands for no socket or no connection within ten seconds; the tests expect 1 or 2, so the
    // caller's check then fails.
    if (!socket || !owner->WaitForState(kStateConnected, 1, kLong))
        return 0;
    const std::uint16_t protocol = socket->GetProtocol(status);
    socket->Close(status);
    return protocol;
}

// The two places an installation puts the library.
const struct {
    const char* name;
    XTInstallation::Place place;
} kPlaces[] = {
    {"registry folder", XTInstallation::Place::RegistryDirectory},
    {"shared folder", XTInstallation::Place::SharedDirectory},
};

TEST(LoadXTCoreTest, LoadsFromTheRegistryFolderElseFromTheSharedFolder)
{
    XTTestNetwork net(false);
    for (const auto& c : kPlaces) {
        SCOPED_TRACE(c.name);
        XTInstallation installed(RealXTCore(), c.place, TempFolder(L"xt-install-"));
        ASSERT_TRUE(installed.Installed());
        Status status;
        RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager);
        EXPECT_TRUE(manager->XtEnabled());
        EXPECT_TRUE(manager->XT());
        EXPECT_EQ(LoadedXTCorePath(), installed.File());
        EXPECT_EQ(ConnectedProtocol(), 2);
        manager.reset();
        EXPECT_EQ(LoadedXTCorePathAfterUnload(), L"");  // unloaded with the last manager
    }
}

// No library, or one whose "GetInterface" answers the wrong object: one assertion, then the
// legacy protocol alone.
TEST(LoadXTCoreTest, UnusableLibraryLeavesTheLegacyProtocolOnly)
{
    XTTestNetwork net(false);
    AssertionLog log;
    const struct {
        const char* name;
        std::wstring library;  // empty: none installed
        // With no library there is no GetInterface to call, so the cast assertion adds 0; the
        // wrong object adds 1 on top of the load failure.
        std::size_t notCastable;
    } cases[] = {
        {"missing", L"", 0},
        {"wrong object", FakeXTCore(L"wrong_object"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null for the missing case. It is declared before manager, so at the end of the
        // turn it is destroyed after it.
        std::unique_ptr<XTInstallation> installed;
        if (!c.library.empty())
            installed = std::make_unique<XTInstallation>(c.library, XTInstallation::Place::SharedDirectory);
        ASSERT_EQ(LoadedXTCorePathAfterUnload(), L"") << "a library of an earlier test is still loaded";
        // The log may already hold rows from an earlier case, so the checks compare differences,
        // not totals.
        const std::size_t failedBefore = log.Count(kLoadFailed);
        const std::size_t castBefore = log.Count(kNotCastable);
        Status status;
        RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager);
        EXPECT_EQ(log.Count(kLoadFailed), failedBefore + 1);
        EXPECT_EQ(log.Count(kNotCastable), castBefore + c.notCastable);
        EXPECT_TRUE(manager->LegacyEnabled());
        EXPECT_FALSE(manager->XtEnabled());
        EXPECT_FALSE(manager->XT());
        EXPECT_EQ(LoadedXTCorePath(), L"");
        EXPECT_EQ(ConnectedProtocol(), 1);
    }
}

// A failed load is not remembered: the next manager finds a library installed since, in either
// place an installation puts it.
TEST(LoadXTCoreTest, LibraryInstalledAfterAFailedLoadIsLoadedByTheNextManager)
{
    XTTestNetwork net(false);
    AssertionLog log;
    for (const auto& c : kPlaces) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = TempFolder(L"xt-later-");
        xt_test::SetInstallDir(c.place == XTInstallation::Place::RegistryDirectory ? folder : std::wstring());
        ASSERT_EQ(LoadedXTCorePathAfterUnload(), L"") << "a library of an earlier test is still loaded";
        Status status;
        const std::size_t failedBefore = log.Count(kLoadFailed);
        RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager);
        EXPECT_FALSE(manager->XtEnabled());
        EXPECT_EQ(log.Count(kLoadFailed), failedBefore + 1);
        manager.reset();

        XTInstallation installed(RealXTCore(), c.place, folder);
        ASSERT_TRUE(installed.Installed());
        manager = AcquireClientSocketManager(status);
        ASSERT_TRUE(manager);
        EXPECT_TRUE(manager->XtEnabled());
        EXPECT_EQ(LoadedXTCorePath(), installed.File());
        EXPECT_EQ(ConnectedProtocol(), 2);
        manager.reset();
        EXPECT_EQ(LoadedXTCorePathAfterUnload(), L"");
    }
}

// The planted file is a copy of the real library, so its location is what must keep it from
// loading. A load by bare file name could search the current directory, find it and turn XT on.
TEST(LoadXTCoreTest, LibraryPlantedInTheCurrentDirectoryIsNotLoaded)
{
    XTTestNetwork net(false);
    AssertionLog log;
    const std::wstring planted = TempFolder(L"xt-planted-");
    qv::vks::osdep::CreateDirectoriesForPath((planted + L"\\").c_str());
    ASSERT_TRUE(CopyFileW(RealXTCore().c_str(), (planted + L"\\qvvxtcor.dll").c_str(), FALSE));
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(planted.c_str()));

    ASSERT_EQ(LoadedXTCorePathAfterUnload(), L"") << "a library of an earlier test is still loaded";
    const std::size_t failedBefore = log.Count(kLoadFailed);
    Status status;
    RefPtr<ClientSocketManager> manager = AcquireClientSocketManager(status);
    // The manager has made its attempt by now. The current directory belongs to the whole process,
    // and Windows will not remove a folder in use as one, so it is restored before the clean-up
    // below.
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->XtEnabled());
    EXPECT_EQ(LoadedXTCorePath(), L"");
    EXPECT_EQ(log.Count(kLoadFailed), failedBefore + 1);
    manager.reset();
    // RemoveDirectoryW takes an empty folder only, so the file goes first.
    DeleteFileW((planted + L"\\qvvxtcor.dll").c_str());
    RemoveDirectoryW(planted.c_str());
}

}  // namespace
}  // namespace compat_xt_test
