/*
 * Finds the map file through an environment variable and returns its parsed content, sharing one
 * result while path, size and last-write time stay the same. Get takes the file's stamp first,
 * then reads for itself if the file is very new, returns the stored map, waits for a reader or
 * becomes the reader. The maps are immutable and reference-counted, so a caller can go on using an
 * older one after the cache has replaced it.
 */
#include <windows.h>

#include "platform/transport/NetworkMapCache.h"

namespace transport {

namespace {

constexpr DWORD kMaxMapFileSize = 1u << 20;

// One open file handle, closed with the object.
class ScopedFile {
public:
    explicit ScopedFile(HANDLE h)
        : h_(h)
    {
    }
    ~ScopedFile()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool ReadWholeFile(const std::wstring& path, std::string& out)
{
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxMapFileSize)
        return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD done = 0;
    // An empty file counts as read; a read that returns fewer bytes than the size taken above
    // counts as failed.
    return out.empty() ||
           (ReadFile(file.get(), &out[0], static_cast<DWORD>(out.size()), &done, nullptr) && done == out.size());
}

bool MapPath(std::wstring& path)
{
    path.assign(MAX_PATH + 1, L'\0');
    DWORD n = GetEnvironmentVariableW(ParsedNetworkMap::kVariable, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0)
        return false;
    // On success the call returns the length without the terminator, at most MAX_PATH here; a
    // larger result is the buffer size needed, terminator included. A value of 300 characters
    // gives 301, and the second call then returns 300. There, m >= n means the variable grew
    // between the calls.
    if (n > MAX_PATH) {
        path.assign(n, L'\0');
        DWORD m = GetEnvironmentVariableW(ParsedNetworkMap::kVariable, &path[0], n);
        if (m == 0 || m >= n)
            return false;
        n = m;
    }
    path.resize(n);
    return true;
}

std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

std::uint64_t Now()
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return Join(t.dwHighDateTime, t.dwLowDateTime);
}

}  // namespace

NetworkMapCache& NetworkMapCache::Instance()
{
    static NetworkMapCache* cache = new NetworkMapCache();
    return *cache;
}

bool NetworkMapCache::StampOf(const std::wstring& path, Stamp& out)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    out.path = path;
    out.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    out.written = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return true;
}

std::shared_ptr<const ParsedNetworkMap> NetworkMapCache::Read(const std::wstring& path)
{
    std::string text;
    return std::make_shared<const ParsedNetworkMap>(ReadWholeFile(path, text) ? ParsedNetworkMap::Parse(text)
                                                                              : ParsedNetworkMap());
}

std::shared_ptr<const ParsedNetworkMap> NetworkMapCache::Get()
{
    std::wstring path;
    Stamp stamp;
    if (!MapPath(path) || !StampOf(path, stamp))
        return std::make_shared<const ParsedNetworkMap>();
    const std::uint64_t settle = static_cast<std::uint64_t>(kSettleMs) * 10000u;
    const std::uint64_t now = Now();
    // A write time ahead of the clock also counts as new; the unsigned subtraction would otherwise
    // wrap to a huge age. The 1000 ms of kSettleMs make 10,000,000 units of 100 ns.
    if (now < stamp.written || now - stamp.written < settle)
        return Read(path);

    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (map_ && stamp_ == stamp)
            return map_;
        if (!reading_)
            break;
        // After a wake-up both tests run again: the finished read may have failed or been of
        // another stamp, and then one waiter becomes the next reader.
        readDone_.wait(lock);
    }
    reading_ = true;
    lock.unlock();
    std::shared_ptr<const ParsedNetworkMap> map;
    Stamp after;
    bool same = false;
    try {
        map = Read(path);
        same = StampOf(path, after) && after == stamp;
    } catch (...) {
        lock.lock();
        // Without this reset the waiters, and later lookups that miss, would block forever.
        reading_ = false;
        readDone_.notify_all();
        throw;
    }
    lock.lock();
    reading_ = false;
    // A file that changed while it was read is read again by the next lookup.
    if (same) {
        stamp_ = stamp;
        map_ = map;
    }
    readDone_.notify_all();
    return map;
}

}  // namespace transport
