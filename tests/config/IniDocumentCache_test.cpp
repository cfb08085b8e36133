// A file read again is answered from memory only while it is unchanged: a change of its content,
// size or time on disk, another path and a save are all seen by the next read.
#include "velto/skstatic/IniDocumentCache.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "TestFolder.h"
#include "velto/skstatic/IniFile.h"

using configtest::FileTimeNow;
using configtest::kTicksPerMinute;
using configtest::SetLastWriteTime;
using configtest::TestFolder;
using configtest::WriteFileBytes;
using velto::skstatic::IniFile;

namespace {

// The file's "Value" of section "velto", read twice (the second read may come from memory);
// 0 when it has none.
uint32_t ReadValue(const std::string& path)
{
    uint32_t first = 0, second = 0;
    IniFile(qv::vks::NarrowString(path.c_str()), "velto").GetInt("velto", "Value", first);
    IniFile(qv::vks::NarrowString(path.c_str()), "velto").GetInt("velto", "Value", second);
    EXPECT_EQ(first, second);
    return first;
}

std::string Content(const char* value) { return std::string("[velto]\r\nValue = ") + value + "\r\n"; }

}  // namespace

TEST(IniDocumentCache, EveryChangeOnDiskIsReadAgain)
{
    TestFolder folder;
    const std::string path = folder.File("velto.ini");
    const uint64_t old = FileTimeNow() - 60 * kTicksPerMinute;
    const uint64_t young = FileTimeNow();
    const struct {
        const char* name;
        const char* value;
        uint64_t time;  // set after writing
    } steps[] = {
        {"first read of an old file", "1111", old},
        {"same size, another time", "2222", old + kTicksPerMinute},
        {"another size, the same time", "33", old + kTicksPerMinute},
        {"a file just written", "5555", young},
        {"just written again: same size and time", "6666", young},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        WriteFileBytes(path, Content(s.value));
        SetLastWriteTime(path, s.time);
        EXPECT_EQ(ReadValue(path), static_cast<uint32_t>(std::stoul(s.value)));
    }
}

TEST(IniDocumentCache, AnotherPathAndASaveAreReadAgain)
{
    TestFolder folder;
    const std::string a = folder.File("a.ini");
    const std::string b = folder.File("b.ini");
    const uint64_t old = FileTimeNow() - 60 * kTicksPerMinute;
    WriteFileBytes(a, Content("1111"));
    WriteFileBytes(b, Content("2222"));
    SetLastWriteTime(a, old);
    SetLastWriteTime(b, old);  // same size and time: only the path tells them apart
    EXPECT_EQ(ReadValue(a), 1111u);
    EXPECT_EQ(ReadValue(b), 2222u);
    EXPECT_EQ(ReadValue(a), 1111u);

    {
        IniFile ini(qv::vks::NarrowString(a.c_str()), "velto");
        ASSERT_TRUE(ini.SetBool("velto", "Saved", true));
        ASSERT_TRUE(ini.Save());
    }
    bool saved = false;
    EXPECT_TRUE(IniFile(qv::vks::NarrowString(a.c_str()), "velto").GetBool("velto", "Saved", saved));
    EXPECT_TRUE(saved);
}
