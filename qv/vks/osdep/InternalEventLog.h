#pragma once
// The internal event log: an HTML page of fixed-width rows used as a ring, so that the file never
// grows beyond its capacity. The newest row is highlighted and linked from the top of the page.
//
// File layout (8-bit text, C = capacity):
//   0      three counter lines of 18 bytes: count, current (1-based newest row), capacity
//   54     the page head (564 bytes)
//   618    C rows of 685 bytes
//   then   the tail (25 bytes)
// Other tools read this format: it is fixed to the byte.
#include "qv/vks/osdep/AbsTime.h"
#include "qv/vks/osdep/BinaryFile.h"

#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class InternalEventLog {
public:
    static constexpr uint32_t kMaxCapacity = 99999;

    // Opens the file at path, or creates it. A file written with another capacity is re-laid
    // once, keeping its newest entries; a file whose counters or size do not match the layout is
    // created afresh. When the file cannot be opened or created the log stays closed.
    // Not thread-safe: the caller serialises use.
    InternalEventLog(const wchar_t* path, uint32_t requestedCapacity, uint32_t minimumPriority);
    InternalEventLog(const InternalEventLog&) = delete;
    InternalEventLog& operator=(const InternalEventLog&) = delete;

    // Writes one entry as the newest row. False when the log is closed or a write failed; true
    // without writing for a priority below the minimum or a capacity of 0. Never throws for a
    // failed write. Texts longer than their cells are cut; "<", ">", "&" and '"' are written as
    // HTML entities, so no text can change the page's markup.
    bool write(const AbsTime& time, uint32_t priority, const char* module, uint32_t line, const char* description);

    bool isOpen() const noexcept { return file_.isOpen(); }
    uint32_t capacity() const noexcept { return capacity_; }
    uint32_t count() const noexcept { return count_; }
    uint32_t current() const noexcept { return current_; }

private:
    bool ReadCounters(uint32_t& count, uint32_t& current, uint32_t& capacity);
    void Create(const wchar_t* path);
    void Relay(const wchar_t* path, uint32_t storedCount, uint32_t storedCurrent);
    bool WriteAt(int64_t offset, const void* data, size_t size);
    bool ReadAt(int64_t offset, void* data, size_t size);
    bool WriteCounters();
    bool WriteHead();
    bool WriteBlankRows(uint32_t rows);
    bool WriteTail();

    BinaryFile file_;
    uint32_t capacity_;
    uint32_t count_;
    uint32_t current_;  // 0 = none
    uint32_t minimumPriority_;
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
