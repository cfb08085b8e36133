// Path functions: pure text rules by tables, folder creation and file tests on the prefix's disk.
#include "qv/vks/osdep/path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

using qv::vks::NarrowString;
using qv::vks::StringBase;
using qv::vks::exception::AccessDenied;
using qv::vks::exception::InvalidArgument;
using qv::vks::exception::ObjectAlreadyExists;
namespace osdep = qv::vks::osdep;

namespace {

// Checks the path functions at three levels. Tables of inputs cover the pure text rules, real
// files and folders cover creation and file tests, and hand-made bytes cover the parsing of
// symbolic-link data. The disk tests mostly run in ScratchDir, which makes a new folder root_
// before each test and removes it with its content afterwards. Expected raises go through
// ExpectRaise, which pins the line as well as the type, so a test also shows which check refused
// the input.
const char kSource[] = "qv\\vks\\osdep\\path";

std::wstring Text(const StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }
std::string Text(const NarrowString& s) { return std::string(s.c_str(), s.length()); }
// Cuts each wide character down to one char, which keeps the text only for ASCII. The callers pass
// ASCII literals or paths built from them.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

bool IsDirectory(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path
    // would pass as a folder without the first test.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Shares its name with the Win32 function; the single argument selects this one.
void WriteFile(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    // A fatal assertion only leaves this helper. The calling test goes on with the failure
    // recorded.
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    fclose(f);
}

// Runs f, which must raise E at the given line of the path unit.
template <class E, class F>
void ExpectRaise(F f, uint32_t line)
{
    // An exception of another type is not caught here. It leaves the helper and Google Test
    // reports it as a failure of the test.
    try {
        f();
        ADD_FAILURE() << "nothing raised";
    } catch (const E& e) {
        EXPECT_STREQ(e.GetFile(), kSource);
        EXPECT_EQ(e.GetLine(), line);
    }
}

// A fresh folder below the temporary folder, removed with its content afterwards.
class ScratchDir : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        // GetTempPathW ends its result with a backslash, so none is added. The process id keeps
        // parallel runs apart, and the tick count separates later runs that get the same id.
        root_ = std::wstring(temp) + L"skbrow-path-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount());
        // Creation fails if the folder already exists, so a name clash ends the test instead of
        // mixing two runs. After a fatal failure here the test body is not run.
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(root_); }

    // Works depth first, because RemoveDirectoryW only removes an empty folder.
    static void RemoveTree(const std::wstring& dir)
    {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                // Following "." would never end, and ".." would climb out and delete the parent's
                // content.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring full = dir + L"\\" + name;
                // A link to a folder carries both attributes. It is removed as a link and not
                // entered, since entering it would delete the target's content. The dirlink of the
                // symbolic link test points back at root_ itself, so following it would also go
                // round in circles.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    RemoveTree(full);
                else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(full.c_str());
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(h, &data));
            // An open search handle holds the folder, so it must be closed before the folder is
            // removed below.
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }

    // Has no trailing backslash; the tests append one with each name.
    std::wstring root_;
};

}  // namespace

TEST(Path, IsAbsolutePath)
{
    // Absolute means one or two letters, a colon and a backslash, or two leading backslashes. So
    // "AB:\x" passes, while "ABC:\x", "1:\x" and the drive-relative "C:x" do not. Forward slashes
    // never count as separators here.
    const struct {
        const wchar_t* path;
        bool absolute;
    } cases[] = {
        {L"C:\\x", true},
        {L"c:\\", true},
        {L"AB:\\x", true},
        {L"\\\\", true},
        {L"\\\\srv\\share", true},
        {L"\\\\?\\C:\\x", true},
        {L"\\\\.\\pipe\\p", true},
        {L"\\x", false},
        {L"C:x", false},
        {L"C:", false},
        {L"x", false},
        {L"", false},
        {L"\\", false},
        {L"1:\\x", false},
        {L"ABC:\\x", false},
        {L"C:/x", false},
        {L"//srv/share", false},
        {L":\\x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(osdep::IsAbsolutePath(c.path), c.absolute);
    }
    // Null is kept out of the table because Narrow would build a string from it for the trace.
    EXPECT_FALSE(osdep::IsAbsolutePath(nullptr));
}

TEST(Path, JoinPathWideAndNarrow)
{
    // An absolute second part replaces the base, and an empty base adds no separator. Otherwise a
    // backslash is put in unless the base already ends in one. That is why "C:\a\" and "C:\a"
    // joined with "\b" both give "C:\a\\b": the first adds nothing, the second adds one.
    const struct {
        const wchar_t* base;
        const wchar_t* relative;
        const wchar_t* joined;
    } cases[] = {
        {L"C:\\a", L"b", L"C:\\a\\b"},
        {L"C:\\a\\", L"b", L"C:\\a\\b"},
        {L"C:\\a", L"D:\\b", L"D:\\b"},
        {L"C:\\a", L"\\\\srv\\s", L"\\\\srv\\s"},
        {L"", L"b", L"b"},
        {L"", L"", L""},
        {L"C:\\a", L"", L"C:\\a\\"},
        {L"C:\\a\\", L"\\b", L"C:\\a\\\\b"},  // no normalisation
        {L"C:\\a", L"\\b", L"C:\\a\\\\b"},
        {L"C:\\a", L"C:b", L"C:\\a\\C:b"},
        {L"a/b", L"c", L"a/b\\c"},  // "/" is not a separator
        {L"rel", L"b\\c", L"rel\\b\\c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.base) + " + " + Narrow(c.relative));
        EXPECT_EQ(Text(osdep::JoinPath(StringBase<>(c.base), StringBase<>(c.relative))), c.joined);
        // Runs each row through the narrow overload too, so the two overloads must follow the same
        // rules.
        EXPECT_EQ(Text(osdep::JoinPath(NarrowString(Narrow(c.base).c_str()), NarrowString(Narrow(c.relative).c_str()))),
                  Narrow(c.joined));
    }
}

TEST(Path, GetLastPathComponent)
{
    // The result is what follows the last backslash, or the whole text if there is none. A bare
    // drive of one or two letters is the exception and gives an empty name, while "ABC:" and "1:"
    // are not drives and come back whole.
    const struct {
        const wchar_t* path;
        const wchar_t* last;
    } cases[] = {
        {L"C:", L""},
        {L"AB:", L""},
        {L"C:\\dir\\f.txt", L"f.txt"},
        {L"name", L"name"},
        {L"C:\\dir\\", L""},
        {L"", L""},
        {L"\\\\srv\\share", L"share"},
        {L"C:f.txt", L"C:f.txt"},
        {L"a/b", L"a/b"},
        {L"ABC:", L"ABC:"},
        {L"1:", L"1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(Text(osdep::GetLastPathComponent(StringBase<>(c.path))), c.last);
    }
}

TEST_F(ScratchDir, CreateDirectoriesMakesEveryFolderOfTheDirectoryPart)
{
    // A trailing backslash names folders only; otherwise the last component is a file name.
    osdep::CreateDirectoriesForPath((root_ + L"\\a\\b\\").c_str());
    EXPECT_TRUE(IsDirectory(root_ + L"\\a\\b"));

    osdep::CreateDirectoriesForPath((root_ + L"\\c\\d\\app.html").c_str());
    EXPECT_TRUE(IsDirectory(root_ + L"\\c\\d"));
    // The last component is taken as a file name, and no file or folder is made for it.
    EXPECT_FALSE(Exists(root_ + L"\\c\\d\\app.html"));

    // Existing folders are accepted, and so is the device-path form.
    osdep::CreateDirectoriesForPath((root_ + L"\\a\\b\\").c_str());
    osdep::CreateDirectoriesForPath((L"\\\\?\\" + root_ + L"\\a\\e\\f\\").c_str());
    EXPECT_TRUE(IsDirectory(root_ + L"\\a\\e\\f"));
}

TEST_F(ScratchDir, CreateDirectoriesRefusesDotComponentsBeforeCreatingAnything)
{
    // Besides "." and "..", a name ending in a dot such as "y." is refused; Win32 drops trailing
    // dots, so it would name a different folder from the one written.
    const wchar_t* const tails[] = {
        L"\\x\\..\\y\\f",
        L"\\x\\.\\y\\",
        L"\\x\\y.\\f",
        L"\\x\\y\\..\\",
    };
    for (const wchar_t* tail : tails) {
        SCOPED_TRACE(Narrow(tail));
        const std::wstring path = root_ + tail;
        ExpectRaise<InvalidArgument>([&] { osdep::CreateDirectoriesForPath(path.c_str()); }, 667);
        // In each tail the bad component comes after "x". If folders were made while the path was
        // being checked, "x" would be left behind.
        EXPECT_FALSE(Exists(root_ + L"\\x"));
    }
}

TEST_F(ScratchDir, CreateDirectoriesStopsAtAFileInTheWay)
{
    // A plain file takes the name that the path needs for a folder.
    WriteFile(root_ + L"\\a");
    ExpectRaise<ObjectAlreadyExists>([&] { osdep::CreateDirectoriesForPath((root_ + L"\\a\\b\\").c_str()); }, 514);
    // The file must survive the refusal, neither deleted nor turned into a folder.
    EXPECT_TRUE(Exists(root_ + L"\\a"));
    EXPECT_FALSE(IsDirectory(root_ + L"\\a"));
}

TEST(Path, CreateDirectoriesRefusesBadPaths)
{
    // Null is refused at a line of its own, apart from the relative paths below.
    ExpectRaise<InvalidArgument>([] { osdep::CreateDirectoriesForPath(nullptr); }, 589);
    for (const wchar_t* relative : {L"a\\b\\", L"\\a\\b\\", L"C:a\\b\\", L""}) {
        SCOPED_TRACE(Narrow(relative));
        ExpectRaise<InvalidArgument>([&] { osdep::CreateDirectoriesForPath(relative); }, 586);
    }
    // A UNC path needs a backslash after the server name.
    ExpectRaise<InvalidArgument>([] { osdep::CreateDirectoriesForPath(L"\\\\server"); }, 633);
}

TEST_F(ScratchDir, CreateDirectoriesOnAMissingDriveIsAccessDenied)
{
    // Find a drive letter that does not exist.
    const DWORD drives = GetLogicalDrives();
    wchar_t letter = 0;
    // Bit 0 of the mask stands for A, so Q is bit 16 and Y bit 24. The first clear bit gives an
    // unused letter.
    for (wchar_t l = L'Q'; l <= L'Y'; ++l)
        if (!(drives & (1u << (l - L'A')))) {
            letter = l;
            break;
        }
    if (letter == 0)
        GTEST_SKIP() << "every drive letter Q..Y is in use";
    const std::wstring path = std::wstring(1, letter) + L":\\skbrow\\x\\";
    try {
        osdep::CreateDirectoriesForPath(path.c_str());
        ADD_FAILURE() << "nothing raised";
    } catch (const AccessDenied& e) {
        EXPECT_STREQ(e.GetFile(), kSource);
        EXPECT_EQ(e.GetLine(), 516u);  // errno ENOENT
        // The first 9 characters are the drive and "\skbrow", so the message must name the first
        // folder that could not be made and not the whole path.
        EXPECT_EQ(std::string(e.what()), "Access denied: " + Narrow(path.substr(0, 9)));
    }
}

TEST_F(ScratchDir, IsFileTellsFilesFromFoldersAndMissingPaths)
{
    WriteFile(root_ + L"\\f.txt");
    EXPECT_TRUE(osdep::IsFile(StringBase<>((root_ + L"\\f.txt").c_str())));
    EXPECT_FALSE(osdep::IsFile(StringBase<>(root_.c_str())));
    EXPECT_FALSE(osdep::IsFile(StringBase<>((root_ + L"\\missing").c_str())));
    EXPECT_FALSE(osdep::IsSymbolicLink((root_ + L"\\f.txt").c_str()));
    // A relative path raises instead of answering false, and so does a path with a leading
    // backslash but no drive.
    for (const wchar_t* relative : {L"f.txt", L"\\f.txt", L""})
        ExpectRaise<InvalidArgument>([&] { osdep::IsFile(StringBase<>(relative)); }, 980);
}

TEST_F(ScratchDir, ReadSymbolicLinkRefusesAPlainFile)
{
    WriteFile(root_ + L"\\f.txt");
    const StringBase<> file((root_ + L"\\f.txt").c_str());
    ExpectRaise<InvalidArgument>([&] { osdep::ReadSymbolicLink(file); }, 848);
    // A relative path is refused at the same line as a plain file.
    ExpectRaise<InvalidArgument>([&] { osdep::ReadSymbolicLink(StringBase<>(L"rel")); }, 848);
}

TEST_F(ScratchDir, SymbolicLinksAreFollowedByTheirTarget)
{
    const std::wstring target = root_ + L"\\target.txt";
    WriteFile(target);
    const std::wstring link = root_ + L"\\link.txt";
    const std::wstring relativeLink = root_ + L"\\relative.txt";
    const std::wstring dirLink = root_ + L"\\dirlink";
    // Making links may need a privilege or a setting that the machine lacks, so a failure here
    // skips the test.
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), 0))
        GTEST_SKIP() << "CreateSymbolicLinkW failed (" << GetLastError()
                     << "): this platform cannot make symbolic links";
    if (!osdep::IsSymbolicLink(link.c_str()))
        GTEST_SKIP() << "a symbolic link made here is not presented as a reparse point, so the "
                        "link functions cannot see it";

    EXPECT_EQ(Text(osdep::ReadSymbolicLink(StringBase<>(link.c_str()))), target);
    EXPECT_TRUE(osdep::IsFile(StringBase<>(link.c_str())));

    ASSERT_TRUE(CreateSymbolicLinkW(relativeLink.c_str(), L"target.txt", 0));
    ASSERT_TRUE(osdep::IsSymbolicLink(relativeLink.c_str()));
    // A relative target comes back as stored, not joined to the folder of the link. IsFile then
    // answers false, although target.txt lies beside the link, and does not raise as it does when
    // handed a relative path directly.
    EXPECT_EQ(Text(osdep::ReadSymbolicLink(StringBase<>(relativeLink.c_str()))), L"target.txt");
    EXPECT_FALSE(osdep::IsFile(StringBase<>(relativeLink.c_str())));

    ASSERT_TRUE(CreateSymbolicLinkW(dirLink.c_str(), root_.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
    EXPECT_FALSE(osdep::IsFile(StringBase<>(dirLink.c_str())));

    // Two links naming each other: no endless recursion, just false.
    const std::wstring loopA = root_ + L"\\loopA";
    const std::wstring loopB = root_ + L"\\loopB";
    // A link may be made before its target exists, which is what allows the two to name each
    // other.
    ASSERT_TRUE(CreateSymbolicLinkW(loopA.c_str(), loopB.c_str(), 0));
    ASSERT_TRUE(CreateSymbolicLinkW(loopB.c_str(), loopA.c_str(), 0));
    EXPECT_FALSE(osdep::IsFile(StringBase<>(loopA.c_str())));
}

TEST(Path, SymbolicLinkReparseDataIsReadWithinItsBounds)
{
    // Symbolic-link reparse data: substitute name "\??\C:\t" at 0, print name "C:\t" at 16.
    const unsigned char link[] = {
        0x0C, 0x00, 0x00, 0xA0,  // tag IO_REPARSE_TAG_SYMLINK
        0x24, 0x00, 0x00, 0x00,  // data length 36, reserved
        0x00, 0x00, 0x10, 0x00,  // substitute name offset 0, length 16
        0x10, 0x00, 0x08, 0x00,  // print name offset 16, length 8
        0x00, 0x00, 0x00, 0x00,  // flags: absolute
        '\\', 0,    '?',  0,    '?',  0, '\\', 0, 'C', 0, ':', 0, '\\', 0, 't', 0,  // substitute name
        'C',  0,    ':',  0,    '\\', 0, 't',  0,                                   // print name
    };
    StringBase<> name(L"unchanged");
    ASSERT_TRUE(osdep::detail::SymbolicLinkPrintName(link, sizeof(link), name));
    EXPECT_EQ(Text(name), L"C:\\t");

    // Odd offsets and lengths are rounded down to whole characters.
    unsigned char odd[sizeof(link)];
    std::memcpy(odd, link, sizeof(link));
    odd[12] = 0x11;  // print name offset 17 -> 16
    // Six bytes are three characters, so the result loses its last letter and becomes "C:\".
    odd[14] = 0x07;  // print name length 7 -> 6
    ASSERT_TRUE(osdep::detail::SymbolicLinkPrintName(odd, sizeof(odd), name));
    EXPECT_EQ(Text(name), L"C:\\");

    // Each row overwrites one byte and states a size. The name area holds 24 bytes, so a length of
    // 10 at offset 16 ends at 26 and is refused, as is an offset of 32. A high byte of 0xFF makes
    // the offset 0xFF10. The last two rows write 0x0C over itself and only shorten the size.
    const struct {
        const char* what;
        size_t at;
        unsigned char value;
        size_t size;
    } refused[] = {
        {"name runs past the data", 14, 0x0A, sizeof(link)},
        {"offset beyond the data", 12, 0x20, sizeof(link)},
        {"huge offset", 13, 0xFF, sizeof(link)},
        {"mount point tag", 0, 0x03, sizeof(link)},
        {"data cut short", 0, 0x0C, sizeof(link) - 2},
        {"shorter than the header", 0, 0x0C, 23},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        // A new copy for each row, so that one row's damage does not carry over to the next.
        unsigned char bad[sizeof(link)];
        std::memcpy(bad, link, sizeof(link));
        bad[r.at] = r.value;
        StringBase<> untouched(L"unchanged");
        EXPECT_FALSE(osdep::detail::SymbolicLinkPrintName(bad, r.size, untouched));
        // A refusal must leave the caller's string as it was.
        EXPECT_EQ(Text(untouched), L"unchanged");
    }
}

TEST(Path, GetTempDirectory)
{
    const std::wstring temp = Text(osdep::GetTempDirectory());
    ASSERT_FALSE(temp.empty());
    // The trailing backslash lets callers append a name directly.
    EXPECT_EQ(temp.back(), L'\\');
    EXPECT_TRUE(osdep::IsAbsolutePath(temp.c_str()));
    EXPECT_TRUE(IsDirectory(temp));
}

TEST(Path, GetTempDirectoryIsEmptyWhenThePathDoesNotFit)
{
    // GetTempPathW takes the first of TMP, TEMP, USERPROFILE that is set.
    wchar_t saved[32767];
    const DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, 32767);
    // 303 characters, more than the 260 of MAX_PATH.
    const std::wstring longPath = L"C:\\" + std::wstring(300, L'x');
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", longPath.c_str()));
    const std::wstring temp = Text(osdep::GetTempDirectory());
    // TMP is put back before the result is checked. A saved length of 0 means there was nothing to
    // restore, and passing null then removes the variable.
    SetEnvironmentVariableW(L"TMP", savedLength ? saved : nullptr);
    EXPECT_EQ(temp, L"");
}
