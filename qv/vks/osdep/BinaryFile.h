#pragma once
// A binary file opened through the C runtime's low-level I/O, always with sharing allowed.
#include <cstddef>
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class BinaryFile {
public:
    // Mode bits of open. (mode >> 1) & 3 selects the access.
    enum : uint32_t {
        ModeRead = 0,
        ModeWrite = 2,
        ModeReadWrite = 4,
        ModeTruncate = 8,
        ModeCreate = 16,  // new files are readable and writable
    };

    BinaryFile() noexcept
        : fd_(-1)
    {
    }
    ~BinaryFile() { close(); }
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Raises PosixError when the file cannot be opened, or with EINVAL when this object already
    // holds an open file or the access bits are 3.
    void open(const wchar_t* path, uint32_t mode);

    // Bytes transferred, or -1 on failure or when closed. A count beyond u32 raises OutOfRange.
    int32_t read(void* buffer, size_t count);
    int32_t write(const void* buffer, size_t count);

    // The new position (origin SEEK_SET, SEEK_CUR or SEEK_END), or -1 on failure or when closed.
    int64_t seek(int64_t offset, int origin);

    void close() noexcept;  // no-op when closed
    bool isOpen() const noexcept { return fd_ != -1; }

private:
    int32_t fd_;  // C runtime descriptor; -1 when closed
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
