/*
 * Keeps a fixed-size HTML table on disk as a ring of event rows and overwrites the oldest row once
 * the table is full. The constructor adopts a file that fits the layout, re-lays one of another
 * capacity, or starts a new one. After that, write() builds a complete row in memory, takes the
 * highlight off the previous newest row, puts the new row in the next slot and stores the
 * counters. The count and current members mirror the counter lines at the top of the file, and
 * every row position is computed from the layout constants, so markup and constants must change
 * together.
 */
#include "qv/vks/osdep/InternalEventLog.h"

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/AbsTimeToString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace qv {
namespace vks {
namespace osdep {

namespace {

// The length of this text fixes where the first row starts, so an edit that changes it fails the
// assertion below. The "#X" link jumps to the anchor carried by the newest-row prefix.
const char kHead[] = "<html>\n"
                     "<head><meta name=\"GENERATOR\" content=\"QV Internal Event Log for Marlock\">"
                     "<title>Internal Event Log </title></head>\n"
                     "<body>\n"
                     "<a href=\"#X\"><font color=\"#912B65\"><center><b>Click here to view the most recent "
                     "Internal Event.</b></center></font></a>\n"
                     "<table border>\n"
                     "<tr bgcolor=\"#006696\" align=center>"
                     "<td><font color=\"#FFFFFF\"><b>Time</b></font></td>"
                     "<td><font color=\"#FFFFFF\"><b>Priority</b></font></td>"
                     "<td><font color=\"#FFFFFF\"><b>Module</b></font></td>"
                     "<td><font color=\"#FFFFFF\"><b>Line</b></font></td>"
                     "<td><font color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n";
const char kTail[] = "</table>\n</body>\n</html>\n";
const char kNewestPrefix[] = "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>";
const char kOlderPrefix[] = "<tr bgcolor=\"#FFFFFF\"><td>                ";

// Made up of 4 for "<!--", 10 for the number, 3 for "-->" and 1 for the line feed.
const size_t kCounterLineSize = 18;
const size_t kCountersSize = 3 * kCounterLineSize;
const size_t kHeadSize = sizeof kHead - 1;
const size_t kTailSize = sizeof kTail - 1;
// Must equal the length of BlankRow(), which no assertion checks: the description cell ends at 419
// + 255 = 674, and the closing markup with its line feed adds 11, giving 685.
const size_t kRowSize = 685;
const size_t kPrefixSize = 42;
const int64_t kFirstRowOffset = 618;

static_assert(kHeadSize == 564, "page head");
static_assert(kTailSize == 25, "tail");
static_assert(sizeof kNewestPrefix - 1 == kPrefixSize, "newest-row prefix");
static_assert(sizeof kOlderPrefix - 1 == kPrefixSize, "older-row prefix");
static_assert(kCountersSize + kHeadSize == kFirstRowOffset, "first row");

// Cell areas of a row: offset and width.
struct Cell {
    size_t offset;
    size_t width;
};
// Offsets follow from the markup in BlankRow(). The opening tags take 26 bytes and the prefix
// reserves 16 more for the anchor, so time starts at 42. It ends at 90, and 22 bytes of markup
// then put the priority at 112.
const Cell kTimeCell = {42, 48};
const Cell kPriorityCell = {112, 6};
const Cell kModuleCell = {127, 255};
const Cell kLineCell = {404, 6};
const Cell kDescriptionCell = {419, 255};

// The first 64 blanks are the 16 that the anchor may occupy plus the 48 of the time cell, so a
// blank row already begins with exactly the older-row prefix.
std::string BlankRow()
{
    std::string row = "<tr bgcolor=\"#FFFFFF\"><td>";
    row.append(64, ' ');
    row += "</td><td align=center>";
    row.append(6, ' ');
    row += "</td><td>";
    row.append(255, ' ');
    row += "</td><td align=center>";
    row.append(6, ' ');
    row += "</td><td>";
    row.append(255, ' ');
    row += "</td></tr>\n";
    return row;
}

// Copies text into its cell, cut to the cell's width. Markup characters are written as entities
// (never cut in half), so that a text, which may come from a peer's data, cannot change the page.
void Fill(std::string& row, const Cell& cell, const char* text)
{
    // A null text leaves the cell blank.
    if (text == nullptr)
        return;
    std::string cellText;
    for (const char* p = text; *p != 0; ++p) {
        const char* piece;
        switch (*p) {
        case '<':
            piece = "&lt;";
            break;
        case '>':
            piece = "&gt;";
            break;
        case '&':
            piece = "&amp;";
            break;
        case '"':
            piece = "&quot;";
            break;
        default:
            piece = nullptr;
            break;
        }
        const size_t n = piece != nullptr ? std::strlen(piece) : 1;
        // Stops at the first piece that does not fit, even if a later, shorter one would. With 252
        // of 255 characters used, "&" needs 5 more, so the cell ends at 252.
        if (cellText.size() + n > cell.width)
            break;
        if (piece != nullptr)
            cellText += piece;
        else
            cellText += *p;
    }
    // Replaces as many characters as it inserts, so the row keeps its length and the blanks after
    // the text remain as padding.
    row.replace(cell.offset, cellText.size(), cellText);
}

int64_t RowOffset(uint32_t row)
{
    // Rows count from 1: row 1 is at 618, row 2 at 1303. Row 0 means no row and must not be passed
    // in.
    return kFirstRowOffset + static_cast<int64_t>(kRowSize) * (static_cast<int64_t>(row) - 1);
}

int64_t FileSize(uint32_t capacity)
{
    // For a capacity of 100 this is 618 + 68500 + 25 = 69143 bytes.
    return kFirstRowOffset + static_cast<int64_t>(kRowSize) * capacity + static_cast<int64_t>(kTailSize);
}

// "<!--", the number left-aligned in 10 characters, "-->", line feed.
std::string CounterLine(uint32_t value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", value);
    std::string line = "<!--";
    line += digits;
    // A 32-bit number has at most 10 digits, so the subtraction cannot go below zero.
    line.append(10 - std::strlen(digits), ' ');
    line += "-->\n";
    return line;
}

// The leading decimal number of text (spaces before it allowed); false when there is none or it
// exceeds the largest capacity.
bool ParseCounter(const char* text, size_t size, uint32_t& value)
{
    size_t i = 0;
    while (i < size && text[i] == ' ')
        ++i;
    uint32_t v = 0;
    size_t digits = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        v = v * 10 + static_cast<uint32_t>(text[i] - '0');
        // Checking after each digit also prevents overflow: v is at most 99999 before the next
        // step, which can then reach no more than 999999.
        if (v > InternalEventLog::kMaxCapacity)
            return false;
    }
    value = v;
    return digits > 0;
}

std::string TimeText(const AbsTime& time)
{
    // Date first, system formats, 3 digits after the locale's separator, C runtime local time.
    const StringBase<> wide =
        AbsTimeToString(time, nullptr, nullptr, 3, AbsTimeZoneLocal, false, nullptr, AbsTimeSeparatorLocale);
    if (wide.length() == 0)
        return std::string();
    const NarrowString narrow(wide);
    return std::string(narrow.c_str(), narrow.length());
}

}  // namespace

InternalEventLog::InternalEventLog(const wchar_t* path, uint32_t requestedCapacity, uint32_t minimumPriority)
    : capacity_(std::min(requestedCapacity, kMaxCapacity)),
      count_(0),
      current_(0),
      minimumPriority_(minimumPriority)
{
    try {
        file_.open(path, BinaryFile::ModeReadWrite);
    } catch (const std::exception&) {
        // Any failure to open leads here, not only a missing file. If creating fails too, the
        // object still exists but reports itself closed.
        Create(path);
        return;
    }
    uint32_t storedCount = 0;
    uint32_t storedCurrent = 0;
    uint32_t storedCapacity = 0;
    if (!ReadCounters(storedCount, storedCurrent, storedCapacity)) {
        Create(path);
        return;
    }
    // A file whose counters point outside its rows, or whose size is not that of its layout,
    // would be written out of place: start it afresh.
    if (storedCount > storedCapacity || storedCurrent > storedCapacity ||
        file_.seek(0, SEEK_END) != FileSize(storedCapacity)) {
        Create(path);
        return;
    }
    // Same capacity: the rows stay untouched and writing continues after the stored newest row.
    if (storedCapacity == capacity_) {
        count_ = storedCount;
        current_ = storedCurrent;
        return;
    }
    Relay(path, storedCount, storedCurrent);
}

bool InternalEventLog::ReadCounters(uint32_t& count, uint32_t& current, uint32_t& capacity)
{
    uint32_t* const values[] = {&count, &current, &capacity};
    for (size_t i = 0; i < 3; ++i) {
        char text[32];
        // Skips the "<!--" of each line, so the numbers are read at offsets 4, 22 and 40. The read
        // may run on into the following line or come up short; parsing stops at the first
        // character that is not a digit.
        if (file_.seek(static_cast<int64_t>(4 + kCounterLineSize * i), SEEK_SET) < 0)
            return false;
        const int32_t n = file_.read(text, sizeof text);
        if (n <= 0 || !ParseCounter(text, static_cast<size_t>(n), *values[i]))
            return false;
    }
    return true;
}

void InternalEventLog::Create(const wchar_t* path)
{
    file_.close();
    count_ = 0;
    current_ = capacity_;  // the first entry wraps to row 1
    try {
        file_.open(path, BinaryFile::ModeReadWrite | BinaryFile::ModeTruncate | BinaryFile::ModeCreate);
    } catch (const std::exception&) {
        return;
    }
    // The order matters: the head write leaves the position at the first row, and the blank rows
    // and the tail are then written from wherever the previous write ended.
    if (file_.seek(0, SEEK_SET) == 0 && WriteCounters() && WriteHead() && WriteBlankRows(capacity_))
        WriteTail();
}

void InternalEventLog::Relay(const wchar_t* path, uint32_t storedCount, uint32_t storedCurrent)
{
    const uint32_t keep = std::min(storedCount, capacity_);
    // Rows oldest first: when the kept entries wrap around the end of the ring, the older part
    // comes from the end of the old table, the newer part from its start.
    std::vector<uint32_t> rows;
    // Example of a wrapped ring: 10 stored rows with row 3 newest and room for 5. Two rows must
    // come from the end, so rows 9 and 10 are taken first, then 1 to 3.
    if (keep > storedCurrent) {
        for (uint32_t r = storedCount - (keep - storedCurrent) + 1; r <= storedCount; ++r)
            rows.push_back(r);
        for (uint32_t r = 1; r <= storedCurrent; ++r)
            rows.push_back(r);
    } else {
        // No wrap: with row 8 newest and 5 to keep, rows 4 to 8 are taken. With nothing to keep,
        // the loop does not run.
        for (uint32_t r = storedCurrent - keep + 1; r <= storedCurrent; ++r)
            rows.push_back(r);
    }
    // All kept rows are held in memory before the file is reopened, because reopening truncates
    // it.
    std::string kept(rows.size() * kRowSize, ' ');
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!ReadAt(RowOffset(rows[i]), &kept[i * kRowSize], kRowSize)) {
            // The old rows cannot be read back: start afresh rather than copy garbage.
            Create(path);
            return;
        }
    }

    file_.close();
    try {
        file_.open(path, BinaryFile::ModeReadWrite | BinaryFile::ModeTruncate | BinaryFile::ModeCreate);
    } catch (const std::exception&) {
        return;
    }
    count_ = keep;
    // The newest kept row is now the last one copied, and it brings its highlight along. If the
    // table is full, the next entry wraps to row 1, the oldest; if nothing was kept, 0 means there
    // is no row to demote.
    current_ = keep;
    if (file_.seek(0, SEEK_SET) == 0 && WriteCounters() && WriteHead() &&
        (kept.empty() || file_.write(kept.data(), kept.size()) == static_cast<int32_t>(kept.size())) &&
        WriteBlankRows(capacity_ - keep))
        WriteTail();
}

bool InternalEventLog::WriteAt(int64_t offset, const void* data, size_t size)
{
    // A short write counts as a failure, just like a seek that lands elsewhere.
    return file_.seek(offset, SEEK_SET) == offset && file_.write(data, size) == static_cast<int32_t>(size);
}

bool InternalEventLog::ReadAt(int64_t offset, void* data, size_t size)
{
    return file_.seek(offset, SEEK_SET) == offset && file_.read(data, size) == static_cast<int32_t>(size);
}

bool InternalEventLog::WriteCounters()
{
    const std::string count = CounterLine(count_);
    const std::string current = CounterLine(current_);
    const std::string capacity = CounterLine(capacity_);
    // All three lines are attempted even if an earlier one fails; the results are combined
    // afterwards.
    const bool a = WriteAt(0, count.data(), count.size());
    const bool b = WriteAt(kCounterLineSize, current.data(), current.size());
    const bool c = WriteAt(2 * kCounterLineSize, capacity.data(), capacity.size());
    return a && b && c;
}

bool InternalEventLog::WriteHead() { return WriteAt(kCountersSize, kHead, kHeadSize); }

bool InternalEventLog::WriteBlankRows(uint32_t rows)
{
    // At the current position, in chunks so that a large capacity needs little memory.
    const uint32_t kChunkRows = 64;
    const std::string row = BlankRow();
    std::string chunk;
    for (uint32_t i = 0; i < std::min(rows, kChunkRows); ++i)
        chunk += row;
    // For 150 rows this writes 64, 64 and 22; the last write uses only the front part of the
    // chunk.
    while (rows > 0) {
        const uint32_t n = std::min(rows, kChunkRows);
        const size_t bytes = n * kRowSize;
        if (file_.write(chunk.data(), bytes) != static_cast<int32_t>(bytes))
            return false;
        rows -= n;
    }
    return true;
}

bool InternalEventLog::WriteTail() { return file_.write(kTail, kTailSize) == static_cast<int32_t>(kTailSize); }

bool InternalEventLog::write(const AbsTime& time, uint32_t priority, const char* module, uint32_t line,
                             const char* description)
{
    if (!file_.isOpen())
        return false;
    // A filtered entry counts as success, so callers cannot tell it from a written one. Returning
    // here for a capacity of 0 also keeps the ring arithmetic below from addressing a row that
    // does not exist.
    if (priority < minimumPriority_ || capacity_ == 0)
        return true;

    // The row is completed before the file or the counters are touched, so running out of memory
    // here leaves the log as it was.
    std::string row;
    try {
        std::string timeText;
        try {
            timeText = TimeText(time);
        } catch (const std::exception&) {
            // A time that cannot be formatted leaves its cell empty; the entry is still kept.
        }
        char priorityText[16];
        char lineText[16];
        std::snprintf(priorityText, sizeof priorityText, "%u", priority);
        std::snprintf(lineText, sizeof lineText, "%u", line);
        row = BlankRow();
        row.replace(0, kPrefixSize, kNewestPrefix, kPrefixSize);
        Fill(row, kTimeCell, timeText.c_str());
        Fill(row, kPriorityCell, priorityText);
        Fill(row, kModuleCell, module);
        Fill(row, kLineCell, lineText);
        Fill(row, kDescriptionCell, description);
    } catch (const std::exception&) {
        return false;
    }

    // Rewrites only the first 42 bytes of the old newest row, which removes its colour and anchor
    // and leaves its cells alone. Without this, two rows would carry the anchor "X".
    if (current_ != 0 && !WriteAt(RowOffset(current_), kOlderPrefix, kPrefixSize))
        return false;
    // With a capacity of 3 the slots run 1, 2, 3, 1; from the fourth entry on, count stays at 3
    // and the oldest row is overwritten.
    current_ = current_ >= capacity_ ? 1 : current_ + 1;
    if (count_ < capacity_)
        ++count_;
    if (!WriteAt(RowOffset(current_), row.data(), row.size()))
        return false;
    return WriteCounters();
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
