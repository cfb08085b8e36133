// The internal event log's file format, byte for byte: counters, head, rows, tail, the ring and
// the re-lay of a file written with another capacity.
#include "qv/vks/osdep/InternalEventLog.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qv::vks::osdep::AbsTime;
using qv::vks::osdep::InternalEventLog;

namespace {

// 564 bytes long, which fixes where the rows start. Its link to #X leads to the anchor that the
// newest row carries.
const char kHead[] =
    "<html>\n"
    "<head><meta name=\"GENERATOR\" content=\"QV Internal Event Log for Marlock\"><title>Internal "
    "Event Log </title></head>\n"
    "<body>\n"
    "<a href=\"#X\"><font color=\"#912B65\"><center><b>Click here to view the most recent Internal "
    "Event.</b></center></font></a>\n"
    "<table border>\n"
    "<tr bgcolor=\"#006696\" align=center><td><font color=\"#FFFFFF\"><b>Time</b></font></td><td><font "
    "color=\"#FFFFFF\"><b>Priority</b></font></td><td><font color=\"#FFFFFF\"><b>Module</b></font></"
    "td><td><font color=\"#FFFFFF\"><b>Line</b></font></td><td><font "
    "color=\"#FFFFFF\"><b>Description</b></font></td></tr>\n";
const char kTail[] = "</table>\n</body>\n</html>\n";
// With its anchor this prefix is 42 bytes. kWhite is 26, and the 16 spaces that follow it in an
// unmarked row fill the same place, so a highlight can change without moving the cells behind it.
const char kGold[] = "<tr bgcolor=\"#FFD700\"><td><a name=\"X\"></a>";
const char kWhite[] = "<tr bgcolor=\"#FFFFFF\"><td>";

// Each row has the same size, so a row can be overwritten in place: 26 + 64 + 22 + 6 + 9 + 255 +
// 22 + 6 + 9 + 255 + 11 = 685 bytes.
const size_t kRow = 685;
// 54 bytes of counters plus 564 bytes of head.
const size_t kFirstRow = 618;

std::string Spaces(size_t n) { return std::string(n, ' '); }

std::string Blank()
{
    // The 64 spaces are 16 for the anchor and 48 for the time, so the time text starts at offset
    // 42 in white and gold rows alike.
    return kWhite + Spaces(64) + "</td><td align=center>" + Spaces(6) + "</td><td>" + Spaces(255) +
           "</td><td align=center>" + Spaces(6) + "</td><td>" + Spaces(255) + "</td></tr>\n";
}

// Three lines of 18 bytes: count of entries, row of the newest entry, capacity. Ten places hold
// the largest 32-bit value, 4294967295, so the padding width cannot fall below zero.
std::string Counters(uint32_t count, uint32_t current, uint32_t capacity)
{
    std::string out;
    for (uint32_t v : {count, current, capacity}) {
        const std::string digits = std::to_string(v);
        out += "<!--" + digits + Spaces(10 - digits.size()) + "-->\n";
    }
    return out;
}

// Rows are numbered from 1, like the current counter in the file. Row 2 starts at 618 + 685 =
// 1303.
std::string Row(const std::string& file, uint32_t k) { return file.substr(kFirstRow + kRow * (k - 1), kRow); }

// The cell text at offset, without the template's trailing spaces.
std::string Cell(const std::string& row, size_t offset, size_t width)
{
    std::string text = row.substr(offset, width);
    // For a cell of spaces only, find_last_not_of returns npos, and npos + 1 wraps to 0, which
    // gives an empty text.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Description(const std::string& row) { return Cell(row, 419, 255); }

class InternalEventLogTest : public testing::Test {
protected:
    InternalEventLogTest()
        : folder_(L"eventlog"),
          path_(folder_ / L"log.html")
    {
    }

    // Reads from disk on each call. Several tests call it while the log is still open, so they
    // also require that a written entry has already reached the file.
    std::string File() const { return testfiles::ReadAll(path_); }

    // Writes entries "e<first>" .. "e<last>" to a log of the given capacity.
    void Write(uint32_t capacity, int first, int last)
    {
        // The log is closed when this function returns, so the next one opens a finished file. An
        // ASSERT that fails here leaves only this function, not the calling test.
        InternalEventLog log(path_.c_str(), capacity, 0);
        ASSERT_TRUE(log.isOpen());
        for (int i = first; i <= last; ++i)
            ASSERT_TRUE(log.write(AbsTime::Now(), 1000, "src\\unit", static_cast<uint32_t>(i),
                                  ("e" + std::to_string(i)).c_str()));
    }

    // Must stay declared before path_, which is built from it: members are initialised in
    // declaration order.
    testfiles::ScratchFolder folder_;
    std::wstring path_;
};

TEST_F(InternalEventLogTest, NewFileLayout)
{
    InternalEventLog log(path_.c_str(), 3, 0);
    ASSERT_TRUE(log.isOpen());
    EXPECT_EQ(log.count(), 0u);
    // An empty log points at its last row, so the first entry steps on from row 3 and wraps to row
    // 1.
    EXPECT_EQ(log.current(), 3u);
    const std::string file = File();
    ASSERT_EQ(file.size(), 2698u);  // 643 + 3 x 685
    EXPECT_EQ(file.substr(0, 54), Counters(0, 3, 3));
    EXPECT_EQ(file.substr(54, 564), kHead);
    for (uint32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(Row(file, k), Blank()) << "row " << k;
    EXPECT_EQ(file.substr(618 + 3 * 685), kTail);
    EXPECT_EQ(Blank().size(), kRow);
}

TEST_F(InternalEventLogTest, EntriesFillTheRingAndTheNewestIsGold)
{
    InternalEventLog log(path_.c_str(), 3, 0);
    // The time is 2020-01-02 12:00 UTC. Only the year and the milliseconds are looked for below,
    // because the rest depends on the user's locale and time zone; at noon on this date the year
    // is 2020 in each zone.
    ASSERT_TRUE(log.write(AbsTime(3660811200.0, 0.25), 1000, "qv\\vks\\osdep\\Unit", 61, "first"));
    std::string file = File();
    ASSERT_EQ(file.size(), 2698u);
    EXPECT_EQ(file.substr(0, 54), Counters(1, 1, 3));
    std::string row = Row(file, 1);
    EXPECT_EQ(row.substr(0, 42), kGold);
    const std::string time = Cell(row, 42, 48);
    EXPECT_NE(time.find("2020"), std::string::npos) << time;
    EXPECT_NE(time.find("250"), std::string::npos) << time;  // 3 fractional digits
    // From offset 90 on the row is compared whole, with the separators taken from Blank(), so a
    // cell that is too long or too short by one byte shows up.
    EXPECT_EQ(row.substr(90), Blank().substr(90, 22) + "1000  " + Blank().substr(118, 9) + "qv\\vks\\osdep\\Unit" +
                                  Spaces(255 - 17) + "</td><td align=center>61    </td><td>first" + Spaces(250) +
                                  "</td></tr>\n");
    EXPECT_EQ(Row(file, 2), Blank());

    ASSERT_TRUE(log.write(AbsTime::Now(), 5, "m", 2, "second"));
    file = File();
    EXPECT_EQ(file.substr(0, 54), Counters(2, 2, 3));
    // The older row loses its highlight but keeps its time text where it was written.
    const std::string older = Row(file, 1);
    EXPECT_EQ(older.substr(0, 42), kWhite + Spaces(16));
    EXPECT_EQ(older.substr(42), row.substr(42));
    EXPECT_EQ(Row(file, 2).substr(0, 42), kGold);
    EXPECT_EQ(Description(Row(file, 2)), "second");

    // The third entry fills the ring. The fourth wraps to row 1 and replaces "first", so the count
    // stays at 3 while current goes back to 1 and the file keeps its size.
    ASSERT_TRUE(log.write(AbsTime::Now(), 5, "m", 3, "third"));
    ASSERT_TRUE(log.write(AbsTime::Now(), 5, "m", 4, "fourth"));
    file = File();
    ASSERT_EQ(file.size(), 2698u);
    EXPECT_EQ(file.substr(0, 54), Counters(3, 1, 3));
    EXPECT_EQ(Description(Row(file, 1)), "fourth");
    EXPECT_EQ(Row(file, 1).substr(0, 42), kGold);
    EXPECT_EQ(Row(file, 3).substr(0, 42), kWhite + Spaces(16));
    EXPECT_EQ(Description(Row(file, 2)), "second");
    EXPECT_EQ(Description(Row(file, 3)), "third");
    EXPECT_EQ(file.substr(54, 564), kHead);
    EXPECT_EQ(file.substr(618 + 3 * 685), kTail);
}

TEST_F(InternalEventLogTest, ReopeningWithTheSameCapacityContinuesTheRing)
{
    Write(3, 1, 4);  // e4 in row 1
    const std::string before = File();
    {
        InternalEventLog log(path_.c_str(), 3, 0);
        EXPECT_EQ(log.count(), 3u);
        EXPECT_EQ(log.current(), 1u);
        // Opening with a matching capacity must not rewrite anything, not even the highlight.
        EXPECT_EQ(File(), before);  // used unchanged
        // Current was 1, so e5 goes to row 2 and replaces e2, the oldest entry.
        ASSERT_TRUE(log.write(AbsTime::Now(), 1000, "m", 5, "e5"));
    }
    const std::string file = File();
    EXPECT_EQ(file.substr(0, 54), Counters(3, 2, 3));
    EXPECT_EQ(Description(Row(file, 1)), "e4");
    EXPECT_EQ(Row(file, 1).substr(0, 42), kWhite + Spaces(16));
    EXPECT_EQ(Description(Row(file, 2)), "e5");
    EXPECT_EQ(Row(file, 2).substr(0, 42), kGold);
}

TEST_F(InternalEventLogTest, SmallerCapacityKeepsTheNewestEntries)
{
    // Seven entries in five rows: e6 and e7 have wrapped over e1 and e2.
    Write(5, 1, 7);  // count 5, current 2: rows e6 e7 e3 e4 e5
    const std::string old = File();
    ASSERT_EQ(old.substr(0, 54), Counters(5, 2, 5));
    {
        InternalEventLog log(path_.c_str(), 3, 0);
        EXPECT_EQ(log.count(), 3u);
        // The three newest entries are laid out oldest first from row 1, so the newest ends up in
        // the last row and current equals the count.
        EXPECT_EQ(log.current(), 3u);
    }
    const std::string file = File();
    ASSERT_EQ(file.size(), 643u + 3 * 685);
    EXPECT_EQ(file.substr(0, 54), Counters(3, 3, 3));
    EXPECT_EQ(file.substr(54, 564), kHead);
    // Old rows 5, 1, 2 become rows 1, 2, 3, byte for byte; the old newest row is still gold.
    EXPECT_EQ(Row(file, 1), Row(old, 5));
    EXPECT_EQ(Row(file, 2), Row(old, 1));
    EXPECT_EQ(Row(file, 3), Row(old, 2));
    EXPECT_EQ(Description(Row(file, 3)), "e7");
    EXPECT_EQ(Row(file, 3).substr(0, 42), kGold);
    EXPECT_EQ(file.substr(618 + 3 * 685), kTail);

    // The next entry wraps to row 1.
    Write(3, 8, 8);
    // Current was 3 of 3, so e8 wraps to row 1 and replaces e5, the oldest entry kept.
    const std::string next = File();
    EXPECT_EQ(next.substr(0, 54), Counters(3, 1, 3));
    EXPECT_EQ(Description(Row(next, 1)), "e8");
    EXPECT_EQ(Row(next, 3).substr(0, 42), kWhite + Spaces(16));
}

TEST_F(InternalEventLogTest, LargerCapacityKeepsEverythingOldestFirst)
{
    // The ring has wrapped, so the order in the file is not the order of writing. The larger file
    // must start at e2, the row after current.
    Write(3, 1, 4);  // rows e4 e2 e3, current 1
    const std::string old = File();
    {
        InternalEventLog log(path_.c_str(), 5, 0);
        EXPECT_EQ(log.count(), 3u);
        // After the re-lay the rows read e2 e3 e4, then blanks. Current must move from 1 to 3, or
        // the next entry would overwrite e3 instead of filling row 4.
        EXPECT_EQ(log.current(), 3u);
    }
    std::string file = File();
    ASSERT_EQ(file.size(), 643u + 5 * 685);
    EXPECT_EQ(file.substr(0, 54), Counters(3, 3, 5));
    EXPECT_EQ(Row(file, 1), Row(old, 2));
    EXPECT_EQ(Row(file, 2), Row(old, 3));
    EXPECT_EQ(Row(file, 3), Row(old, 1));
    EXPECT_EQ(Row(file, 4), Blank());
    EXPECT_EQ(Row(file, 5), Blank());
    EXPECT_EQ(file.substr(618 + 5 * 685), kTail);

    Write(5, 5, 5);  // goes to the first blank row
    file = File();
    EXPECT_EQ(file.substr(0, 54), Counters(4, 4, 5));
    EXPECT_EQ(Description(Row(file, 4)), "e5");
}

TEST_F(InternalEventLogTest, PartlyFilledFileReLaid)
{
    // The ring has not wrapped, so the oldest entry is in row 1 and not in the row after current,
    // which is still blank.
    Write(5, 1, 2);  // count 2, current 2, rows e1 e2
    const std::string old = File();
    {
        InternalEventLog log(path_.c_str(), 4, 0);
    }
    const std::string file = File();
    ASSERT_EQ(file.size(), 643u + 4 * 685);
    EXPECT_EQ(file.substr(0, 54), Counters(2, 2, 4));
    EXPECT_EQ(Row(file, 1), Row(old, 1));
    EXPECT_EQ(Row(file, 2), Row(old, 2));
    EXPECT_EQ(Row(file, 3), Blank());
}

TEST_F(InternalEventLogTest, CapacityZeroHoldsNoRows)
{
    {
        InternalEventLog log(path_.c_str(), 0, 0);
        ASSERT_TRUE(log.isOpen());
        // The write reports success although nothing is stored: a log without rows is not an
        // error, and there is no row number to step to.
        EXPECT_TRUE(log.write(AbsTime::Now(), 1000, "m", 1, "dropped"));
    }
    EXPECT_EQ(File(), Counters(0, 0, 0) + kHead + kTail);

    // A filled file re-laid to capacity 0 loses its rows.
    testfiles::ScratchFolder other(L"eventlog-zero");
    // File() and Write() both go through path_, so changing it here points them at the second log.
    path_ = other / L"z.html";
    Write(3, 1, 2);
    {
        InternalEventLog log(path_.c_str(), 0, 0);
        EXPECT_TRUE(log.write(AbsTime::Now(), 1000, "m", 1, "dropped"));
    }
    EXPECT_EQ(File(), Counters(0, 0, 0) + kHead + kTail);
}

TEST_F(InternalEventLogTest, LongTextsAreCutToTheirCells)
{
    const std::string longModule(300, 'm');
    // 300 characters with the X at position 255, so the cut shows exactly: X is the last one kept,
    // Y and Z are gone.
    const std::string longDescription = std::string(254, 'd') + "XYZ" + std::string(43, 'd');
    {
        InternalEventLog log(path_.c_str(), 2, 0);
        // The numbers are longer than their six places as well and lose their last digits: 1234567
        // becomes 123456. The separators checked below must stay at their offsets, since rows are
        // found by position.
        ASSERT_TRUE(log.write(AbsTime::NoTime(), 1234567, longModule.c_str(), 98765432, longDescription.c_str()));
    }
    const std::string file = File();
    ASSERT_EQ(file.size(), 643u + 2 * 685);
    const std::string row = Row(file, 1);
    EXPECT_EQ(row.substr(0, 42), kGold);
    EXPECT_EQ(row.substr(42, 48), Spaces(48));  // the no-time value leaves the time empty
    EXPECT_EQ(row.substr(90, 22), "</td><td align=center>");
    EXPECT_EQ(row.substr(112, 6), "123456");
    EXPECT_EQ(row.substr(118, 9), "</td><td>");
    EXPECT_EQ(row.substr(127, 255), longModule.substr(0, 255));
    EXPECT_EQ(row.substr(382, 22), "</td><td align=center>");
    EXPECT_EQ(row.substr(404, 6), "987654");
    EXPECT_EQ(row.substr(410, 9), "</td><td>");
    EXPECT_EQ(row.substr(419, 255), std::string(254, 'd') + "X");
    EXPECT_EQ(row.substr(674), "</td></tr>\n");
    EXPECT_EQ(Row(file, 2), Blank());
}

TEST_F(InternalEventLogTest, MarkupInTextsIsWrittenAsEntities)
{
    // A text cannot open a comment or a tag that would hide or rearrange the rows after it.
    const std::string nearEnd = std::string(251, 'x') + "a<b";  // "&lt;" does not fit whole
    {
        InternalEventLog log(path_.c_str(), 2, 0);
        // Each text has markup characters that must come out as entities, including the comment
        // opener, which could otherwise swallow the cells that follow.
        ASSERT_TRUE(log.write(AbsTime::Now(), 1, "std::vector<int> & \"q\"", 1, "<!-- </table> -->"));
        ASSERT_TRUE(log.write(AbsTime::Now(), 1, "m", 2, nearEnd.c_str()));
    }
    const std::string file = File();
    ASSERT_EQ(file.size(), 643u + 2 * 685);
    const std::string row = Row(file, 1);
    EXPECT_EQ(Cell(row, 127, 255), "std::vector&lt;int&gt; &amp; &quot;q&quot;");
    EXPECT_EQ(Cell(row, 419, 255), "&lt;!-- &lt;/table&gt; --&gt;");
    EXPECT_EQ(row.substr(674), "</td></tr>\n");
    // 251 characters and the "a" leave three places, one too few for "&lt;". The text ends there:
    // no partial entity is written, the "b" after it is not pulled forward, and spaces fill the
    // cell.
    EXPECT_EQ(Row(file, 2).substr(419, 255), std::string(251, 'x') + "a   ");
}

TEST_F(InternalEventLogTest, LowPriorityAndNullTextsAreHandled)
{
    InternalEventLog log(path_.c_str(), 2, 500);
    const std::string fresh = File();
    // The third constructor argument is the lowest priority recorded. An entry below it returns
    // true but leaves the file and the count alone; priority 500 itself is written.
    EXPECT_TRUE(log.write(AbsTime::Now(), 499, "m", 1, "ignored"));
    EXPECT_EQ(File(), fresh);
    EXPECT_EQ(log.count(), 0u);
    // Null texts give blank cells, and the row still counts as an entry.
    EXPECT_TRUE(log.write(AbsTime::Now(), 500, nullptr, 1, nullptr));
    const std::string row = Row(File(), 1);
    EXPECT_EQ(row.substr(127, 255), Spaces(255));
    EXPECT_EQ(row.substr(419, 255), Spaces(255));
    EXPECT_EQ(row.substr(112, 6), "500   ");
}

TEST_F(InternalEventLogTest, DamagedFilesAreStartedAfresh)
{
    // Each damaged file must end up as exactly these bytes, the same as a newly created log of
    // capacity 2.
    const std::string fresh = Counters(0, 2, 2) + kHead + Blank() + Blank() + kTail;
    // The counters are checked against each other and against the real size of the file. In "no
    // numbers" the replaced bytes at 4 and 22 are the first digits of count and current, as each
    // counter line is 18 bytes long. In "truncated" the counters agree, but one row and the tail
    // are absent.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"not a log", "hello world, this is not an event log at all"},
        {"no numbers", Counters(0, 0, 0).replace(4, 1, " ").replace(22, 1, "x")},
        {"current beyond the rows", Counters(2, 9, 2) + kHead + Blank() + Blank() + kTail},
        {"count beyond the rows", Counters(7, 1, 2) + kHead + Blank() + Blank() + kTail},
        {"truncated", Counters(1, 1, 2) + kHead + Blank()},
        {"capacity too large", Counters(1, 1, 999999) + kHead + Blank() + Blank() + kTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces what the previous case left behind, so no case depends on the one before it.
        testfiles::WriteAll(path_, c.content);
        {
            InternalEventLog log(path_.c_str(), 2, 0);
            ASSERT_TRUE(log.isOpen());
            EXPECT_EQ(log.count(), 0u);
        }
        EXPECT_EQ(File(), fresh);
    }
}

TEST_F(InternalEventLogTest, UnopenableFileLeavesTheLogClosed)
{
    const std::wstring missingFolder = folder_ / L"no such folder\\log.html";
    InternalEventLog log(missingFolder.c_str(), 3, 0);
    EXPECT_FALSE(log.isOpen());
    // A closed log reports failure, unlike an entry dropped for its priority or for lack of rows,
    // which returns true.
    EXPECT_FALSE(log.write(AbsTime::Now(), 1000, "m", 1, "lost"));
    // The path must still not exist afterwards: the log does not create a folder that is absent.
    EXPECT_FALSE(testfiles::Exists(missingFolder));
}

}  // namespace
