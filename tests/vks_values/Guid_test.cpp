/*
 * Checks Guid in its three forms: braced text, the 16 bytes in memory and the same bytes read from
 * a wire buffer. One sample value runs through the tests, so parsing, formatting and wire reading
 * are held against the same byte table. The failure cases check the exception type and, for the
 * wire form, that neither the cursor nor the target has changed.
 */
#include <gtest/gtest.h>

#include "qv/vks/Guid.h"
#include "qv/vks/exception/Exception.h"

#include <cstring>

using qv::vks::Guid;
using qv::vks::StringBase;
using qv::vks::exception::BadGuidString;

namespace {
// {5DCB1616-8ADE-4496-8D70-895D84034A17} as it lies in memory (and on the wire).
const uint8_t kMachineIdBytes[16] = {0x16, 0x16, 0xCB, 0x5D, 0xDE, 0x8A, 0x96, 0x44,
                                     0x8D, 0x70, 0x89, 0x5D, 0x84, 0x03, 0x4A, 0x17};
}  // namespace

TEST(Guid, ParsesTheTextFormIntoTheWindowsLayout)
{
    const Guid id(StringBase<>(L"{5dcb1616-8ADE-4496-8d70-895D84034a17}"));
    // The first three groups are stored low byte first, the last two in text order: 5DCB1616
    // becomes 16 16 CB 5D and 8ADE becomes DE 8A, while 8D70 stays 8D 70.
    EXPECT_EQ(std::memcmp(&id, kMachineIdBytes, 16), 0);
    EXPECT_EQ(id.ToString(), StringBase<>(L"{5DCB1616-8ADE-4496-8D70-895D84034A17}"));
    // The exact comparison pins the letter case: the input was mixed, the output is upper case.
    EXPECT_TRUE(id.ToString().equalsExact(StringBase<>(L"{5DCB1616-8ADE-4496-8D70-895D84034A17}")));
    EXPECT_EQ(Guid(id.ToString()), id);

    const Guid nil(StringBase<>(L"{00000000-0000-0000-0000-000000000000}"));
    EXPECT_TRUE(nil.IsNil());
    EXPECT_EQ(nil, Guid());
    EXPECT_NE(nil, id);
}

TEST(Guid, MalformedTextRaisesBadGuidString)
{
    // A valid text has 38 characters, braces included. The last five cases have that length too,
    // so a length check alone would not reject them; digits, separators and braces must be checked
    // by position.
    const wchar_t* cases[] = {
        L"00000000-0000-0000-0000-000000000000",     // no braces
        L"{00000000-0000-0000-0000-000000000000",    // 37 characters
        L"{00000000-0000-0000-0000-0000000000000}",  // 39 characters
        L"",
        L"{0000000g-0000-0000-0000-000000000000}",  // not a hex digit
        L"{00000000+0000-0000-0000-000000000000}",  // separator
        L"{00000000-0000-0000-00000-00000000000}",  // separator moved
        L"[00000000-0000-0000-0000-000000000000]",
        L"{00000000-0000-0000-0000-00000000000 }",
    };
    for (const wchar_t* text : cases) {
        SCOPED_TRACE(::testing::Message() << StringBase<>(text).length());
        EXPECT_THROW(Guid{StringBase<>(text)}, BadGuidString);
    }
}

TEST(Guid, ReadsTheWireForm)
{
    uint8_t wire[20] = {};
    std::memcpy(wire, kMachineIdBytes, 16);
    const uint8_t* cursor = wire;
    Guid id;
    // The end lies four bytes past the GUID; the reader takes 16 bytes and leaves the cursor there
    // instead of running to the end.
    qv::vks::ReadWireGuid(cursor, wire + 20, id);
    EXPECT_EQ(cursor, wire + 16);
    EXPECT_EQ(id, Guid(StringBase<>(L"{5DCB1616-8ADE-4496-8D70-895D84034A17}")));
    EXPECT_EQ(id.data1, 0x5DCB1616u);
    EXPECT_EQ(id.data2, 0x8ADE);
    EXPECT_EQ(id.data3, 0x4496);

    // 15 bytes left: nothing read, nothing moved.
    const uint8_t* shortCursor = wire + 5;
    // A default Guid is nil, so IsNil after the throw shows that the target was not partly
    // written.
    Guid untouched;
    EXPECT_THROW(qv::vks::ReadWireGuid(shortCursor, wire + 20, untouched), qv::vks::exception::DeserializationError);
    EXPECT_EQ(shortCursor, wire + 5);
    EXPECT_TRUE(untouched.IsNil());
}
