// The last INI document read from disk, kept so that a file read again while unchanged is not
// opened and parsed again. A copy is answered only while the file has the same path, size and
// last-write time as when it was read, and a document is kept only when its file had not been
// written for kSettledMs before the read, so that two writes within the time stamp's resolution
// cannot look like one. A save through IniDocument forgets its path.
//
// Process-wide. Lock: one leaf critical section, held only to compare and to copy; no other
// lock is taken under it.
#pragma once

#include <cstdint>
#include <string>

namespace velto {
namespace skstatic {

class IniDocument;

class IniDocumentCache {
public:
    static constexpr uint32_t kSettledMs = 2000;

    struct Stamp {
        uint64_t size;
        uint64_t lastWriteTime;  // FILETIME ticks
    };

    // The file's size and last-write time; false when path names no file, with the system's
    // reason as the thread's last error, or a folder, with the last error 0.
    static bool StampOf(const std::string& path, Stamp& stamp);
    // Replaces the content of out with the kept document when that was read from path with this
    // stamp; false, out untouched, otherwise.
    static bool CopyIfCurrent(const std::string& path, const Stamp& stamp, IniDocument& out);
    // Keeps a copy of document as read from path with stamp, if that stamp is settled by now.
    static void Keep(const std::string& path, const Stamp& stamp, const IniDocument& document);
    // Drops the kept document of path, if any.
    static void Forget(const std::string& path);
};

}  // namespace skstatic
}  // namespace velto
