// BinaryFile: modes, positioning, sharing and the closed state.
#include "qv/vks/osdep/BinaryFile.h"

#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

using qv::vks::osdep::BinaryFile;
using qv::vks::osdep::PosixError;

namespace {

const uint32_t kReadWriteCreateTruncate = 28;
const uint32_t kReadWrite = 4;

uint32_t OpenError(BinaryFile& file, const std::wstring& path, uint32_t mode)
{
    try {
        file.open(path.c_str(), mode);
    } catch (const PosixError& e) {
        return e.GetOSErrorCode();
    }
    return 0;
}

TEST(BinaryFile, CreateWriteSeekRead)
{
    testfiles::ScratchFolder folder(L"binaryfile");
    const std::wstring path = folder / L"data.bin";
    BinaryFile file;
    file.open(path.c_str(), kReadWriteCreateTruncate);
    EXPECT_TRUE(file.isOpen());
    const char bytes[] = "ab\ncd\r\n\x1a"
                         "ef";  // binary: no newline translation, no EOF mark
    ASSERT_EQ(file.write(bytes, sizeof bytes - 1), static_cast<int32_t>(sizeof bytes - 1));
    EXPECT_EQ(file.seek(3, SEEK_SET), 3);
    char back[16] = {};
    EXPECT_EQ(file.read(back, sizeof back), 7);
    EXPECT_STREQ(back, "cd\r\n\x1a"
                       "ef");
    EXPECT_EQ(file.seek(0, SEEK_END), 10);
    EXPECT_EQ(file.read(back, sizeof back), 0);
    file.close();
    EXPECT_EQ(testfiles::ReadAll(path), std::string(bytes, sizeof bytes - 1));

    // Mode 4 opens the existing file without truncating; 28 truncates.
    file.open(path.c_str(), kReadWrite);
    EXPECT_EQ(file.seek(0, SEEK_END), 10);
    file.close();
    file.open(path.c_str(), kReadWriteCreateTruncate);
    EXPECT_EQ(file.seek(0, SEEK_END), 0);
}

TEST(BinaryFile, OpenFailures)
{
    testfiles::ScratchFolder folder(L"binaryfile-fail");
    BinaryFile file;
    // A missing file is not created without the create bit.
    EXPECT_EQ(OpenError(file, folder / L"missing.bin", kReadWrite), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(testfiles::Exists(folder / L"missing.bin"));
    EXPECT_FALSE(file.isOpen());
    try {
        file.open((folder / L"missing.bin").c_str(), kReadWrite);
        FAIL() << "opened a missing file";
    } catch (const PosixError& e) {
        EXPECT_EQ(e.GetErrorCode(), 7u);  // not found on the portable scale
    }
    // Access bits 3 are no access mode at all.
    EXPECT_EQ(OpenError(file, folder / L"x.bin", 6 | 16), static_cast<uint32_t>(EINVAL));
    EXPECT_FALSE(testfiles::Exists(folder / L"x.bin"));

    // An open BinaryFile refuses a second open and keeps its file.
    file.open((folder / L"a.bin").c_str(), kReadWriteCreateTruncate);
    EXPECT_EQ(OpenError(file, folder / L"b.bin", kReadWriteCreateTruncate), static_cast<uint32_t>(EINVAL));
    EXPECT_FALSE(testfiles::Exists(folder / L"b.bin"));
    EXPECT_EQ(file.write("z", 1), 1);
    file.close();
    EXPECT_EQ(testfiles::ReadAll(folder / L"a.bin"), "z");
}

TEST(BinaryFile, ReadOnlyAndSharing)
{
    testfiles::ScratchFolder folder(L"binaryfile-share");
    const std::wstring path = folder / L"shared.bin";
    BinaryFile writer;
    writer.open(path.c_str(), kReadWriteCreateTruncate);
    // Another descriptor reads and writes the same file while the first is open.
    BinaryFile reader;
    reader.open(path.c_str(), 0);
    ASSERT_EQ(writer.write("hello", 5), 5);
    char back[8] = {};
    EXPECT_EQ(reader.read(back, 5), 5);
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(reader.write("x", 1), -1);  // opened for reading only
    BinaryFile second;
    second.open(path.c_str(), kReadWrite);
    EXPECT_EQ(second.write("J", 1), 1);
    second.close();
    writer.close();
    EXPECT_EQ(testfiles::ReadAll(path), "Jello");
}

TEST(BinaryFile, ClosedFileAndOversizedCounts)
{
    BinaryFile file;
    char byte = 0;
    EXPECT_EQ(file.read(&byte, 1), -1);
    EXPECT_EQ(file.write(&byte, 1), -1);
    EXPECT_EQ(file.seek(0, SEEK_SET), -1);
    file.close();  // no-op
    file.close();
    EXPECT_FALSE(file.isOpen());

    testfiles::ScratchFolder folder(L"binaryfile-big");
    file.open((folder / L"f.bin").c_str(), kReadWriteCreateTruncate);
    const size_t tooMany = static_cast<size_t>(UINT32_MAX) + 1;
    EXPECT_THROW(file.read(&byte, tooMany), qv::vks::exception::OutOfRange);
    EXPECT_THROW(file.write(&byte, tooMany), qv::vks::exception::OutOfRange);
    EXPECT_EQ(file.seek(0, SEEK_END), 0);  // nothing was written
}

}  // namespace
