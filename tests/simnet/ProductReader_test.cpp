// The two sides agree: the product's record reader reads every record of the default plant
// back as the services wrote it, fields, strings and data.
#include "browser/BrowseRecordFields.h"
#include "browser/WireRecord.h"
#include "qv/veltoXT/compat/wire/WireReader.h"

#include "simnet/DefaultPlant.h"
#include "simnet/ServiceMessages.h"

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A null BSTR becomes an empty string. SysStringLen gives the length, so characters after an
// embedded zero are kept; the BSTR is copied, not freed.
std::wstring FromBstr(BSTR s) { return s == nullptr ? std::wstring() : std::wstring(s, SysStringLen(s)); }

// The numbers are compared whatever the mask says, since they sit in the record's fixed part.
// Strings and data bytes follow it only when their mask bit is set, so they are compared only
// then.
void ExpectSame(const simnet::PlantRecord& sent, const BrowseRecord& got)
{
    EXPECT_EQ(sent.fieldMask, got.fieldMask);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent.separator[i], static_cast<std::uint16_t>(got.Separator[i]));
    EXPECT_EQ(sent.number, got.Number);
    EXPECT_EQ(sent.word1, got.Word1);
    EXPECT_EQ(sent.type, got.Type);
    EXPECT_EQ(sent.word2, got.Word2);
    EXPECT_EQ(sent.word3, got.Word3);
    EXPECT_EQ(sent.quad1, got.Quad1);
    EXPECT_EQ(sent.quad2, got.Quad2);
    EXPECT_EQ(sent.quad3, got.Quad3);
    EXPECT_EQ(sent.word4, got.Word4);
    EXPECT_EQ(sent.data.size(), got.DataLength);
    if (sent.fieldMask & simnet::kFieldName) {
        EXPECT_EQ(sent.name, FromBstr(got.Name));
    }
    if (sent.fieldMask & simnet::kFieldExtra) {
        EXPECT_EQ(sent.extra, FromBstr(got.Extra));
    }
    if (sent.fieldMask & simnet::kFieldText) {
        EXPECT_EQ(sent.text, FromBstr(got.Text));
    }
    if ((sent.fieldMask & simnet::kFieldData) && !sent.data.empty()) {
        // ASSERT leaves this helper before memcmp could read through null; the calling test goes
        // on.
        ASSERT_NE(nullptr, got.Data);
        EXPECT_EQ(0, std::memcmp(sent.data.data(), got.Data, sent.data.size()));
    }
}

}  // namespace

TEST(ProductReader, ReadsEveryDefaultPlantRecordAsWritten)
{
    const simnet::Plant plant = simnet::DefaultPlant();
    std::size_t checked = 0;
    for (const auto& machine : plant.machines) {
        for (const auto& process : machine.processes) {
            // Items are listings too, so one loop covers both lists.
            for (const auto* listings : {&process.listings, &process.items}) {
                for (const auto& listing : *listings) {
                    // All records of a listing in one message, as the list reply carries them.
                    simnet::WireWriter out;
                    for (const auto& r : listing.records)
                        simnet::WriteRecord(out, r, 1);
                    const simnet::Bytes bytes = out.Take();
                    // Framing 1 puts no length before a record, so the reader finds the next one
                    // only by having consumed the last one exactly.
                    qv::veltoXT::compat::WireReader reader(bytes.data(), bytes.size());
                    for (const auto& sent : listing.records) {
                        SCOPED_TRACE(sent.name);
                        BrowseRecord got;
                        // Members that the reader leaves untouched hold zero instead of stack
                        // leftovers.
                        std::memset(&got, 0, sizeof got);
                        const bool whole = skbrow::ReadWireRecord(reader, got);
                        EXPECT_TRUE(whole);
                        ExpectSame(sent, got);
                        // Must come after ExpectSame, which still reads got's strings and data.
                        skbrow::ClearBrowseRecord(got);
                        ++checked;
                        // After a failed read the position is unknown, so later records would only
                        // give misleading failures.
                        if (!whole)
                            return;
                    }
                    EXPECT_TRUE(reader.AtEnd()) << "the reader ends where the writer did";
                }
            }
        }
    }
    // Keeps the test from passing on an empty or shrunken plant.
    EXPECT_GT(checked, 7000u);
}
