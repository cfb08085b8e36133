/*
 * Runs IniFile against real files in a temporary folder. The first test covers how text becomes
 * integers and booleans, and what the caller's variable holds after a failed read. The second
 * follows changes from memory to disk: they show in reads at once, but reach the file only through
 * Save, which refuses when the folder is gone or the present file could not be read.
 */
#include "velto/skstatic/IniFile.h"

#include <gtest/gtest.h>

#include <string>

#include "TestFolder.h"

using qv::vks::NarrowString;
using velto::skstatic::IniFile;
using configtest::ReadFileBytes;
using configtest::TestFolder;
using configtest::WriteFileBytes;

namespace {

NarrowString N(const std::string& s) { return NarrowString(s.c_str(), static_cast<uint32_t>(s.size())); }

}  // namespace

TEST(IniFile, TypedReads)
{
    TestFolder folder;
    const std::string path = folder.File("velto.ini");
    WriteFileBytes(path, "[VeltoSockets]\r\n"
                         "  Spaced   =   42  \r\n"
                         "Plus = +7\r\nMax = 4294967295\r\nZero = 0\r\nNegative = -1\r\nTooBig = 4294967296\r\n"
                         "Trailing = 12ab\r\nSignOnly = +\r\nSignBlank = + 7\r\nEmpty =\r\nQuoted = \"9\"\r\n"
                         "Yes = TRUE \r\nNo = false\r\nOther = yes\r\nQuotedBool = \" True\"\r\n"
                         "[Quorvane]\r\nDefault = 5\r\n");
    IniFile ini(N(path), "VeltoSockets");
    ASSERT_TRUE(ini.IsLoaded());

    // Names match without case ("plus" finds "Plus") and one pair of quotes is dropped. 4294967295
    // is the largest uint32_t, so 4294967296 must fail and not wrap to 0.
    const struct {
        const char* key;
        bool ok;
        uint32_t value;
    } ints[] = {
        {"Spaced", true, 42},   {"plus", true, 7},       {"Max", true, 4294967295u}, {"Zero", true, 0},
        {"Quoted", true, 9},    {"Negative", false, 0},  {"TooBig", false, 0},       {"Trailing", false, 0},
        {"SignOnly", false, 0}, {"SignBlank", false, 0}, {"Empty", false, 0},        {"Missing", false, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.key);
        // A marker that no row expects: after a failed read it must still be 1234, so callers can
        // preload a default.
        uint32_t value = 1234;
        EXPECT_EQ(ini.GetInt(ini.Section(), c.key, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 1234u);
    }

    const struct {
        const char* key;
        bool ok;
        bool value;
    } bools[] = {
        {"Yes", true, true},     {"No", true, false},      {"QuotedBool", true, true},
        {"Other", false, false}, {"Spaced", false, false}, {"Missing", false, false},
    };
    for (const auto& c : bools) {
        SCOPED_TRACE(c.key);
        // Starts as the opposite of the row's value, so a successful read has to change it and a
        // failed one has to leave it. For "Other" it starts true and must stay true.
        bool value = !c.value;
        EXPECT_EQ(ini.GetBool("veltosockets", c.key, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : !c.value);
    }

    // Empty names stand for section "Quorvane" and key "Default".
    uint32_t value = 0;
    EXPECT_TRUE(ini.GetInt("", "", value));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(ini.HasKey("Quorvane", ""));
    // "Other" is a key of [VeltoSockets] here, not a section, and "Spaced" must not be found
    // through another section.
    EXPECT_FALSE(ini.HasKey("Other", "Spaced"));
}

TEST(IniFile, ChangesAreSavedOnlyBySave)
{
    TestFolder folder;
    const std::string path = folder.File("velto.ini");
    {
        IniFile ini(N(path), "Registered Machines");
        EXPECT_FALSE(ini.IsLoaded());  // no file yet: reads as empty
        EXPECT_FALSE(ini.HasKey(ini.Section(), "PC1"));
        qv::vks::Vector<NarrowString> keys;
        // GetKeys must empty the vector even when the section does not exist.
        keys.push_back("stale");
        ini.GetKeys(ini.Section(), keys);
        EXPECT_TRUE(keys.empty());

        EXPECT_TRUE(ini.SetBool(ini.Section(), "PC1", true));
        EXPECT_TRUE(ini.SetBool(ini.Section(), "PC2", false));
        // Finds the entry made as "PC1" and sets it again, so the saved file has one line, in the
        // first spelling.
        EXPECT_TRUE(ini.SetBool(ini.Section(), "pc1", true));
        // Written as it is, this key would break out of its line and start a [velto] section of
        // its own.
        EXPECT_FALSE(ini.SetBool(ini.Section(), "a\r\n[velto]\r\nlegacy", true));
        EXPECT_TRUE(ini.Save());
        EXPECT_TRUE(ini.IsLoaded());
    }
    EXPECT_EQ(ReadFileBytes(path), "[Registered Machines]\r\nPC1 = True\r\nPC2 = False\r\n");
    {
        IniFile ini(N(path), "Registered Machines");
        ASSERT_TRUE(ini.IsLoaded());
        bool value = true;
        EXPECT_TRUE(ini.GetBool(ini.Section(), "pc2", value));
        EXPECT_FALSE(value);
        // The second removal, and the one in a section that does not exist, must pass without
        // effect.
        ini.RemoveKey(ini.Section(), "PC1");
        ini.RemoveKey(ini.Section(), "PC1");
        ini.RemoveKey("No Section", "PC2");
        EXPECT_TRUE(ini.SetBool(ini.Section(), "PC3", true));
        qv::vks::Vector<NarrowString> keys;
        ini.GetKeys(ini.Section(), keys);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_STREQ(keys[0].c_str(), "PC2");
        EXPECT_STREQ(keys[1].c_str(), "PC3");
        // Discarded: not saved.
    }
    // PC1 is still there and PC3 is not: destroying the object does not write its pending changes.
    EXPECT_EQ(ReadFileBytes(path), "[Registered Machines]\r\nPC1 = True\r\nPC2 = False\r\n");

    // A failed save (the folder is gone) answers false and leaves loaded as it was.
    IniFile lost(N(folder.File("gone\\velto.ini")), "S");
    // Setting a value works in memory alone, so it succeeds although the path cannot be written.
    EXPECT_TRUE(lost.SetBool("S", "k", true));
    EXPECT_FALSE(lost.Save());
    EXPECT_FALSE(lost.IsLoaded());

    // A file that exists but cannot be read is not written over.
    const std::string utf16 = folder.File("utf16.ini");
    // The length is given because the text has zero bytes inside. FF FE is the UTF-16
    // little-endian byte order mark.
    const std::string bytes("\xFF\xFE[\0S\0]\0", 8);
    WriteFileBytes(utf16, bytes);
    IniFile unreadable(N(utf16), "S");
    EXPECT_FALSE(unreadable.IsLoaded());
    EXPECT_TRUE(unreadable.SetBool("S", "k", true));
    EXPECT_FALSE(unreadable.Save());
    EXPECT_EQ(ReadFileBytes(utf16), bytes);
}
