// Owns a file handle from CreateFileW and closes it.
#pragma once

#include <windows.h>

class ScopedFile {
public:
    explicit ScopedFile(HANDLE handle)
        : handle_(handle)
    {
    }
    ~ScopedFile()
    {
        if (Valid())
            CloseHandle(handle_);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};
