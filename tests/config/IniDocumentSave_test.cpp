/*
 * Exercises the saving and loading of ini documents on real files in a scratch folder. A save
 * writes the document to a temporary file beside the target, named with the first free number, and
 * that file then takes the target's place. The tests pin the naming and cleanup of these files
 * first, then the exact bytes saved, and last that a failed save leaves the target and the other
 * files as they were.
 */
#include "velto/skstatic/IniDocument.h"
#include "velto/skstatic/IniTemporaryFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFolder.h"

using velto::skstatic::IniDocument;
using velto::skstatic::IniTemporaryFile;
using configtest::Exists;
using configtest::ReadFileBytes;
using configtest::TestFolder;
using configtest::WriteFileBytes;

TEST(IniTemporaryFile, NamesBesideTheTarget)
{
    // The folder part is kept up to the last backslash, or up to the drive colon if there is none,
    // and the file name is replaced: "C:velto.ini" with 1 gives "C:ini$$1.TMP", still in that
    // drive's current folder.
    const struct {
        const char* target;
        unsigned n;
        const char* name;
    } cases[] = {
        {"C:\\ProgramData\\Velto\\velto.ini", 0, "C:\\ProgramData\\Velto\\ini$$0.TMP"},
        {"C:\\windows\\velto.ini", 999, "C:\\windows\\ini$$999.TMP"},
        {"\\\\srv\\share\\velto.ini", 12, "\\\\srv\\share\\ini$$12.TMP"},
        {"C:velto.ini", 1, "C:ini$$1.TMP"},
        {"velto.ini", 3, "ini$$3.TMP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniTemporaryFile::NameFor(c.target, c.n), c.name) << c.target;
}

TEST(IniTemporaryFile, TakesTheFirstFreeNameAndCleansUp)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    // Has content and is fresh, so it is not taken for an abandoned file; it keeps number 0 in use
    // and pushes the first Create to 1.
    WriteFileBytes(folder.File("ini$$0.TMP"), "someone else's");
    {
        IniTemporaryFile t;
        ASSERT_TRUE(t.Create(target));
        EXPECT_EQ(t.Name(), folder.File("ini$$1.TMP"));
        EXPECT_TRUE(Exists(t.Name()));
        // Created while t still holds number 1, so it must move on to 2. Both are destroyed at the
        // end of this block, which the checks after it rely on.
        IniTemporaryFile second;
        ASSERT_TRUE(second.Create(target));
        EXPECT_EQ(second.Name(), folder.File("ini$$2.TMP"));
    }
    // Temporary files that never replaced their target are gone; the other file is untouched.
    EXPECT_FALSE(Exists(folder.File("ini$$1.TMP")));
    EXPECT_FALSE(Exists(folder.File("ini$$2.TMP")));
    EXPECT_EQ(ReadFileBytes(folder.File("ini$$0.TMP")), "someone else's");
    EXPECT_FALSE(Exists(target));

    IniTemporaryFile missingFolder;
    EXPECT_FALSE(missingFolder.Create(folder.File("no such folder\\velto.ini")));
}

TEST(IniDocumentSave, WritesTheWrittenFormAndLoadsItBack)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    IniDocument doc;
    ASSERT_TRUE(doc.SetValue("Registered Machines", "PC1", "True"));
    ASSERT_TRUE(doc.SetValue("velto", "legacy", "False"));
    ASSERT_TRUE(doc.Save(target));  // creates the file
    // Sections come in the order they were added, with CRLF line ends and one blank line between
    // sections but none after the last.
    EXPECT_EQ(ReadFileBytes(target), "[Registered Machines]\r\nPC1 = True\r\n\r\n[velto]\r\nlegacy = False\r\n");
    EXPECT_EQ(doc.Path(), target);
    EXPECT_NE(doc.LastWriteTime(), 0u);

    // A file present beforehand is replaced whole; an ini$$0.TMP of someone else survives.
    WriteFileBytes(folder.File("ini$$0.TMP"), "keep");
    IniDocument again;
    ASSERT_TRUE(again.Load(target));
    EXPECT_EQ(again.Path(), target);
    // Stored as "legacy": the lookup ignores case.
    ASSERT_NE(again.FindEntry("velto", "LEGACY"), nullptr);
    EXPECT_TRUE(again.RemoveEntry("velto", "legacy"));
    ASSERT_TRUE(again.Save(target));
    // Removing the last entry of a section keeps its header.
    EXPECT_EQ(ReadFileBytes(target), "[Registered Machines]\r\nPC1 = True\r\n\r\n[velto]\r\n");
    EXPECT_EQ(ReadFileBytes(folder.File("ini$$0.TMP")), "keep");
    // With number 0 taken, the save had to go through number 1, so this is the name that would be
    // left behind.
    EXPECT_FALSE(Exists(folder.File("ini$$1.TMP")));
}

TEST(IniDocumentSave, FailuresLeaveTheTargetAlone)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    const std::string original = "[S]\r\nk = old\r\n";
    IniDocument doc;
    ASSERT_TRUE(doc.SetValue("S", "k", "new"));
    WriteFileBytes(target, original);

    EXPECT_FALSE(doc.Save(""));
    EXPECT_FALSE(doc.Save(folder.File("missing\\velto.ini")));

    // A folder in the target's place cannot be written.
    ASSERT_TRUE(CreateDirectoryA(folder.File("folder.ini").c_str(), nullptr));
    EXPECT_FALSE(doc.Save(folder.File("folder.ini")));

    // Every temporary name in use (written: an empty one would count as left by a dead save).
    for (unsigned n = 0; n < IniTemporaryFile::kNameCount; ++n)
        WriteFileBytes(IniTemporaryFile::NameFor(target, n), "x");
    // No name is free and none can be swept, so the save fails before the target is touched. The
    // path also stays empty, since only a successful save sets it.
    EXPECT_FALSE(doc.Save(target));
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_TRUE(doc.Path().empty());

    // One name free again: the save goes through it.
    ASSERT_TRUE(DeleteFileA(IniTemporaryFile::NameFor(target, 500).c_str()));
    // The search has to pass 500 names in use, 0 to 499, before it finds the free one.
    EXPECT_TRUE(doc.Save(target));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk = new\r\n");
    EXPECT_FALSE(Exists(IniTemporaryFile::NameFor(target, 500)));
}

TEST(IniDocumentLoad, MissingOrRefusedFilesLoadAsNothing)
{
    TestFolder folder;
    IniDocument doc;
    EXPECT_FALSE(doc.Load(folder.File("absent.ini")));
    EXPECT_TRUE(doc.Sections().empty());

    const std::string utf16 = folder.File("utf16.ini");
    WriteFileBytes(utf16, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0", 20));
    // Gives the document content first, so the checks below show that a refused load empties it
    // instead of keeping the old entries.
    ASSERT_TRUE(doc.SetValue("S", "k", "v"));
    EXPECT_FALSE(doc.Load(utf16));
    EXPECT_TRUE(doc.Sections().empty());
    EXPECT_TRUE(doc.Path().empty());
}

TEST(IniDocumentSave, ATargetHeldOpenFailsTheSaveCleanly)
{
    TestFolder folder;
    const std::string target = folder.File("velto.ini");
    WriteFileBytes(target, "[S]\r\nk = 1\r\n");
    IniDocument doc;
    ASSERT_TRUE(doc.Load(target));
    ASSERT_TRUE(doc.SetValue("S", "k", "2"));
    // The handle shares reading and writing but not deletion, and Windows does not let a file be
    // replaced while such a handle is open.
    HANDLE reader = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(doc.Save(target));
    CloseHandle(reader);
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk = 1\r\n");
    EXPECT_FALSE(Exists(IniTemporaryFile::NameFor(target, 0)));
    // The failed save kept the change in memory, so the same document can simply be saved again
    // once the reader has gone.
    EXPECT_TRUE(doc.Save(target));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nk = 2\r\n");
}
