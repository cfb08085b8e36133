/*
 * Wraps one C runtime descriptor, from open() through read, write and seek to close(). The
 * descriptor doubles as the state: -1 means closed, open() refuses an object that already holds a
 * file, and the transfer calls answer -1 without one.
 */
#include "qv/vks/osdep/BinaryFile.h"

#include "qv/vks/exception/Raise.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/osdep/OSException.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#define QV_SOURCE "qv\\vks\\osdep\\BinaryFile"

namespace qv {
namespace vks {
namespace osdep {

namespace {

unsigned int CheckedCount(size_t count)
{
    if (count > UINT32_MAX)
        QV_RAISE(exception::OutOfRange());
    return static_cast<unsigned int>(count);
}

}  // namespace

void BinaryFile::open(const wchar_t* path, uint32_t mode)
{
    static const int kAccess[] = {_O_RDONLY, _O_WRONLY, _O_RDWR};
    // Bits 1 and 2 index kAccess: mode 18 (ModeWrite | ModeCreate) gives 9 & 3 = 1, which is
    // _O_WRONLY.
    const uint32_t access = (mode >> 1) & 3;
    if (fd_ != -1 || access > 2 || path == nullptr) {
        errno = EINVAL;
        QV_RAISE(PosixError());
    }
    int flags = kAccess[access] | _O_BINARY;
    if (mode & ModeTruncate)
        flags |= _O_TRUNC;
    if (mode & ModeCreate)
        flags |= _O_CREAT;
    int fd = -1;
    const errno_t rc = _wsopen_s(&fd, path, flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (rc != 0 || fd == -1) {
        // PosixError takes no argument here, so the code returned by _wsopen_s is put into errno
        // first.
        errno = rc != 0 ? rc : errno;
        QV_RAISE(PosixError());
    }
    fd_ = fd;
}

int32_t BinaryFile::read(void* buffer, size_t count)
{
    // The count is checked before the descriptor, so an oversized one raises even on a closed
    // file.
    const unsigned int n = CheckedCount(count);
    if (fd_ == -1)
        return -1;
    return _read(fd_, buffer, n);
}

int32_t BinaryFile::write(const void* buffer, size_t count)
{
    const unsigned int n = CheckedCount(count);
    if (fd_ == -1)
        return -1;
    return _write(fd_, buffer, n);
}

int64_t BinaryFile::seek(int64_t offset, int origin)
{
    if (fd_ == -1)
        return -1;
    return _lseeki64(fd_, offset, origin);
}

void BinaryFile::close() noexcept
{
    if (fd_ != -1) {
        _close(fd_);
        fd_ = -1;
    }
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
