// A fresh folder below the temporary folder for one test, removed with everything in it.
#pragma once

#include <cstdint>
#include <string>

namespace configtest {

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }  // without a final "\"
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Whole-file helpers; ReadFileBytes answers "<missing>" for a file that cannot be opened.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool Exists(const std::string& path);

// The system time and a file's last-write time in FILETIME ticks (100 ns); kTicksPerMinute of them
// make a minute. SetLastWriteTime fails the test when the time cannot be set.
constexpr uint64_t kTicksPerMinute = 600000000ull;
uint64_t FileTimeNow();
void SetLastWriteTime(const std::string& path, uint64_t ticks);

}  // namespace configtest
