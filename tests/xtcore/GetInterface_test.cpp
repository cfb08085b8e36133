// The export: interface version 3001 answers an IVeltoXT4, any other version a failure status.
#include <windows.h>

#include <gtest/gtest.h>

#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/Status.h"
#include "tests/xtcore/XTNetwork.h"

namespace {

using Entry = qv::vks::IRefCounted* (*)(std::uint32_t, qv::vks::Status*);

// Tries both neighbours of 3001 and the two ends of the 32-bit range, so neither "at least" nor
// "at most" would pass as the version check.
TEST(XTGetInterface, AnswersTheRootInterfaceForVersion3001Only)
{
    HMODULE module = LoadLibraryW((xtcoretest::LibraryPath() + L".dll").c_str());
    ASSERT_NE(module, nullptr);
    // GetProcAddress returns a generic function pointer; going through void* avoids compiler
    // warnings about casting between unrelated function types.
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "GetInterface")));
    ASSERT_NE(entry, nullptr);
    const struct {
        std::uint32_t version;
        bool answers;
    } cases[] = {{3001, true}, {3000, false}, {3002, false}, {0, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        qv::vks::Status status;
        // Starts from a failure that differs from both expected results, so a 0 or 0x8ABC5001
        // afterwards proves that the call wrote the status.
        status.SetFailure(0x80004005u);
        qv::vks::IRefCounted* object = entry(c.version, &status);
        if (c.answers) {
            EXPECT_EQ(status.Code(), 0);
            ASSERT_NE(object, nullptr);
            EXPECT_NE(dynamic_cast<qv::veltoXT::IVeltoXT4*>(object), nullptr);
        } else {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(static_cast<std::uint32_t>(status.Code()), 0x8ABC5001u);
        }
    }
    FreeLibrary(module);
}

}  // namespace
