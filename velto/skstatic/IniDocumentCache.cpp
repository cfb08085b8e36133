#include "velto/skstatic/IniDocumentCache.h"

#include <windows.h>

#include "qv/vks/osdep/CriticalSection.h"
#include "velto/skstatic/IniDocument.h"

namespace velto {
namespace skstatic {

namespace {

struct Kept {
    qv::vks::osdep::CriticalSection lock;  // leaf; guards the fields below
    bool held = false;
    std::string path;
    IniDocumentCache::Stamp stamp = {0, 0};
    IniDocument document;
};

Kept& TheKept()
{
    static Kept kept;
    return kept;
}

uint64_t ToTicks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

bool IniDocumentCache::StampOf(const std::string& path, Stamp& stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;  // the thread's last error says why
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(ERROR_SUCCESS);  // there is something: not a missing file
        return false;
    }
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.lastWriteTime = ToTicks(data.ftLastWriteTime);
    return true;
}

bool IniDocumentCache::CopyIfCurrent(const std::string& path, const Stamp& stamp, IniDocument& out)
{
    Kept& kept = TheKept();
    qv::vks::osdep::CriticalSectionGuard guard(kept.lock);
    if (!kept.held || kept.path != path || kept.stamp.size != stamp.size ||
        kept.stamp.lastWriteTime != stamp.lastWriteTime)
        return false;
    const uint32_t saveError = out.saveError_;
    out = kept.document;
    out.saveError_ = saveError;
    return true;
}

void IniDocumentCache::Keep(const std::string& path, const Stamp& stamp, const IniDocument& document)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t settledTicks = static_cast<uint64_t>(kSettledMs) * 10000u;
    const bool settled = stamp.lastWriteTime <= ToTicks(now) && ToTicks(now) - stamp.lastWriteTime >= settledTicks;
    Kept& kept = TheKept();
    qv::vks::osdep::CriticalSectionGuard guard(kept.lock);
    if (!settled) {
        // A young file is read again each time; an older copy of its path goes too.
        if (kept.held && kept.path == path)
            kept.held = false;
        return;
    }
    kept.document = document;
    kept.path = path;
    kept.stamp = stamp;
    kept.held = true;
}

void IniDocumentCache::Forget(const std::string& path)
{
    Kept& kept = TheKept();
    qv::vks::osdep::CriticalSectionGuard guard(kept.lock);
    if (kept.held && kept.path == path) {
        kept.held = false;
        kept.document.Clear();
    }
}

}  // namespace skstatic
}  // namespace velto
