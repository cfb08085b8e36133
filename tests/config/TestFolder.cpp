/*
 * Gives each test a private folder and helpers that handle files byte for byte. The constructor
 * builds a name from the process id and a counter, clears what is there and creates the folder;
 * the destructor removes the tree again. The time helpers share one 64-bit tick count, so tests
 * can add and subtract times.
 */
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace configtest {

namespace {

// Works depth first, because a folder must be empty to be removed. Failures are ignored, so a
// missing path does no harm.
void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            // Following these entries would recurse into the same folder or climb out of it.
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else {
                // A read-only file cannot be deleted until that attribute is cleared.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace

TestFolder::TestFolder()
{
    static std::atomic<unsigned> counter(0);
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // A result above MAX_PATH is the size needed, not a path.
    if (n == 0 || n > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    path_ =
        std::string(temp) + "skbrow_config_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
    // Process ids are reused, so a killed run may have left this folder, and creating it would
    // then fail.
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr))
        throw std::runtime_error("cannot create " + path_);
}

TestFolder::~TestFolder() { RemoveTree(path_); }

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps "\n" from being written as "\r\n".
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

uint64_t FileTimeNow()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void SetLastWriteTime(const std::string& path, uint64_t ticks)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const BOOL set = SetFileTime(file, nullptr, nullptr, &t);
    // Closed before the assertion, which returns on failure.
    CloseHandle(file);
    ASSERT_TRUE(set) << path;
}

}  // namespace configtest
