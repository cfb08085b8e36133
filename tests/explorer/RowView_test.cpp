// Cell texts, filter, sort and export over the real rows of the default plant's Mixer listing.
#include <gtest/gtest.h>

#include "tests/explorer/PlantNetwork.h"
#include "tests/explorer/ResultQueue.h"
#include "tools/velto-explorer/model/ExportRows.h"
#include "tools/velto-explorer/model/RowView.h"

namespace explorer_test {
namespace {

using explorer::Column;

// The escapes halve in the string itself: it reads \\CONTROL-ROOM\Mixer, the path that is browsed
// and later handed to both exporters.
const wchar_t kMixer[] = L"\\\\CONTROL-ROOM\\Mixer";
const wchar_t kSetpoint[] = L"\\\\CONTROL-ROOM\\Mixer\\Setpoint";

// Each test repeats the browse of SetUp against a network of its own. view_ works on the rows
// inside result_, so result_ must stay untouched while view_ is in use. Members are destroyed in
// reverse order, so view_ goes before the rows and network_ goes last.
class RowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The worker is local and ends with SetUp, even when an assertion returns early. Its sinks
        // come from results_, a member, which therefore outlives it.
        explorer::BrowseWorker worker(results_.Sink(), results_.Notices());
        explorer::BrowseRequest r;
        r.path = kMixer;
        worker.Submit(r);
        result_ = results_.Next();
        ASSERT_TRUE(result_);
        ASSERT_EQ(result_->hr, 0);
        view_.Reset(&result_->rows);
    }

    // Matches the name exactly, case included. The reference points into result_->rows, so its
    // address can be compared with that of a row of the view; a missing name throws, as there is
    // no row to refer to.
    const explorer::RecordRow& Row(const std::wstring& name)
    {
        for (const explorer::RecordRow& row : result_->rows)
            if (row.name == name)
                return row;
        throw std::out_of_range("no such row");
    }

    PlantNetwork network_;
    ResultQueue results_;
    std::unique_ptr<explorer::BrowseResult> result_;
    explorer::RowView view_;
};

TEST_F(RowViewTest, EachColumnShowsTheFieldsTheRecordCarries)
{
    // Two values need the full unsigned range: 4000000000 is above the signed 32-bit maximum of
    // 2147483647, and 18446744073709551615 is 2^64 - 1. Read as signed they would print as
    // -294967296 and -1.
    struct Case {
        const wchar_t* row;
        Column column;
        const wchar_t* text;
    } cases[] = {
        {kSetpoint, Column::Name, kSetpoint},
        {kSetpoint, Column::Type, L"8"},
        {kSetpoint, Column::Separator, L"\\"},
        {kSetpoint, Column::Number, L"4000000000"},
        {kSetpoint, Column::Words, L"w1=1 w2=2 w3=3 w4=4 q1=81985529216486895 q2=18446744073709551615 q3=42"},
        {kSetpoint, Column::Text, L"Sollwert"},
        {kSetpoint, Column::Extra, L"0=1,unit=kg"},
        {kSetpoint, Column::Data, L"00FF10203040A5"},
        // A record without number, words, text or data: empty cells, not zeros.
        {L"\\\\CONTROL-ROOM\\Mixer\\Valves", Column::Number, L""},
        {L"\\\\CONTROL-ROOM\\Mixer\\Valves", Column::Words, L""},
        {L"\\\\CONTROL-ROOM\\Mixer\\Valves", Column::Text, L""},
        {L"\\\\CONTROL-ROOM\\Mixer\\Valves", Column::Data, L""},
        {L"\\\\CONTROL-ROOM\\Mixer\\Recipes", Column::Number, L"2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.row)) + " column " +
                     std::to_string(static_cast<int>(c.column)));
        EXPECT_EQ(explorer::CellText(Row(c.row), c.column), c.text);
    }
}

TEST_F(RowViewTest, FilterAndSortReorderWithoutCopying)
{
    ASSERT_EQ(view_.Count(), 11u);
    EXPECT_EQ(view_.At(0).name, L"\\\\PLANT-SOUTH");  // listing order at first

    view_.SetFilter(L"SOLLWERT");  // any column, any case
    ASSERT_EQ(view_.Count(), 1u);
    // Equal addresses, not just equal contents, prove that the view hands out the listing's own
    // row.
    EXPECT_EQ(&view_.At(0), &Row(kSetpoint));
    view_.SetFilter(L"nothing has this");
    EXPECT_EQ(view_.Count(), 0u);
    view_.SetFilter(L"");
    EXPECT_EQ(view_.Count(), 11u);

    view_.SortBy(Column::Number, false);  // by value: 4000000000 above 2
    EXPECT_EQ(view_.At(0).name, kSetpoint);
    EXPECT_EQ(view_.At(1).name, L"\\\\CONTROL-ROOM\\Mixer\\Recipes");
    // Types compare as numbers: as text, 24 would come before 6 and 8 and could not be last.
    view_.SortBy(Column::Type, true);
    EXPECT_EQ(view_.At(0).type, 1);
    EXPECT_EQ(view_.At(view_.Count() - 1).type, 24);
    view_.SortBy(Column::Name, true);
    for (std::size_t i = 1; i < view_.Count(); ++i) {
        const std::wstring_view a = view_.At(i - 1).name, b = view_.At(i).name;
        // At most CSTR_EQUAL (2) means not greater, since greater is 3. Lengths are passed because
        // a string_view need not be null-terminated.
        EXPECT_LE(
            CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE),
            CSTR_EQUAL);
    }
    view_.SetFilter(L"tanks");  // the filter keeps the sort
    ASSERT_EQ(view_.Count(), 1u);
}

TEST_F(RowViewTest, ExportWritesTheFieldsOfVeltoBrowseJson)
{
    view_.SetFilter(L"Sollwert");
    // Backslashes are escaped twice, for C++ and for JSON: eight in this source are four in the
    // output and two in the path. The data comes out in lower-case hex, where the cell text has
    // upper case.
    EXPECT_EQ(explorer::ExportJson(kMixer, view_),
              "[\n{\"path\":\"\\\\\\\\CONTROL-ROOM\\\\Mixer\\\\Setpoint\",\"depth\":0,\"fieldMask\":32511,"
              "\"name\":\"\\\\\\\\CONTROL-ROOM\\\\Mixer\\\\Setpoint\",\"type\":8,\"separator\":\"\\\\\","
              "\"number\":4000000000,\"word1\":1,\"extra\":\"0=1,unit=kg\",\"word2\":2,\"word3\":3,"
              "\"quad1\":81985529216486895,\"quad2\":18446744073709551615,\"quad3\":42,\"text\":\"Sollwert\","
              "\"word4\":4,\"dataLength\":7,\"data\":\"00ff10203040a5\"}\n]\n");
    EXPECT_EQ(explorer::ExportCsv(kMixer, view_),
              "path,fieldMask,name,type,separator,number,word1,extra,word2,word3,quad1,quad2,quad3,text,word4,"
              "dataLength,data\r\n"
              "\\\\CONTROL-ROOM\\Mixer\\Setpoint,32511,\\\\CONTROL-ROOM\\Mixer\\Setpoint,8,\\,4000000000,1,"
              "\"0=1,unit=kg\",2,3,81985529216486895,18446744073709551615,42,Sollwert,4,7,00ff10203040a5\r\n");
    view_.SetFilter(L"Valves");  // absent fields: left out of JSON, empty in CSV
    // 131 is 128 + 2 + 1, three bits for the three fields present: name, type and separator.
    EXPECT_EQ(explorer::ExportJson(kMixer, view_),
              "[\n{\"path\":\"\\\\\\\\CONTROL-ROOM\\\\Mixer\\\\Valves\",\"depth\":0,\"fieldMask\":131,"
              "\"name\":\"\\\\\\\\CONTROL-ROOM\\\\Mixer\\\\Valves\",\"type\":6,\"separator\":\"\\\\\"}\n]\n");
    // Cuts off the header by starting two characters after the first CRLF. An absent field keeps
    // its comma, so the columns still line up with the header.
    EXPECT_EQ(explorer::ExportCsv(kMixer, view_).substr(explorer::ExportCsv(kMixer, view_).find("\r\n") + 2),
              "\\\\CONTROL-ROOM\\Mixer\\Valves,131,\\\\CONTROL-ROOM\\Mixer\\Valves,6,\\,,,,,,,,,,,,\r\n");
    view_.SetFilter(L"nothing has this");
    EXPECT_EQ(explorer::ExportJson(kMixer, view_), "[]\n");
}

}  // namespace
}  // namespace explorer_test
