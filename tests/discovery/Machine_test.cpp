// Machine: the id of a machine without details, what counts as details, merging and reset.
#include "qv/veltoXT/machineDiscovery/Machine.h"

#include <gtest/gtest.h>

#include <cstring>

using qv::veltoXT::machineDiscovery::Machine;
using qv::veltoXT::machineDiscovery::NoMachineId;
using qv::vks::Guid;
using qv::vks::RefPtr;
using qv::vks::StringBase;

namespace {

Guid SomeId(std::uint8_t seed)
{
    Guid id;
    id.data1 = seed;
    return id;
}

}  // namespace

TEST(Machine, NewMachineHasNoDetails)
{
    // The first three GUID fields lie in memory little-endian: 5DCB1616 becomes 16 16 CB 5D and
    // 8ADE becomes DE 8A. The last eight bytes keep their written order.
    const std::uint8_t expected[16] = {0x16, 0x16, 0xCB, 0x5D, 0xDE, 0x8A, 0x96, 0x44,
                                       0x8D, 0x70, 0x89, 0x5D, 0x84, 0x03, 0x4A, 0x17};
    EXPECT_EQ(0, std::memcmp(expected, &NoMachineId, 16));
    EXPECT_EQ(Guid(StringBase<>(L"{5DCB1616-8ADE-4496-8D70-895D84034A17}")), NoMachineId);

    RefPtr<Machine> m(new Machine(L"Host", 7));
    EXPECT_EQ(7u, m->GetFlags());
    EXPECT_FALSE(m->HasDetails());
    // Both outputs start with other values, to show that GetDetails overwrites them and answers
    // true even when there are no details.
    Guid id = SomeId(1);
    StringBase<> text(L"stale");
    EXPECT_TRUE(m->GetDetails(&id, &text));
    EXPECT_EQ(NoMachineId, id);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(m->ReservedSlot8());
    EXPECT_FALSE(m->ReservedSlot9());
}

TEST(Machine, DetailsNeedBothAnIdAndAName)
{
    const struct {
        const char* what;
        Guid id;
        const wchar_t* name;
        bool details;
    } cases[] = {
        {"id and name", SomeId(1), L"Line 1", true},
        {"name only", NoMachineId, L"Line 1", false},
        {"id only", SomeId(1), L"", false},
    };
    // With half the details set, even the half that was stored must not match: IsDetailId(c.id) is
    // false for "id only", and asking for NoMachineId is false for "name only". The name
    // comparison ignores case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Machine> m(new Machine(L"Host", 0));
        m->SetDetails(c.id, c.name);
        EXPECT_EQ(c.details, m->HasDetails());
        EXPECT_EQ(c.details, m->IsDetailName(L"LINE 1"));
        EXPECT_EQ(c.details, m->IsDetailId(c.id));
        EXPECT_FALSE(m->IsDetailName(L"Line 2"));
        EXPECT_FALSE(m->IsDetailId(SomeId(2)));
    }
}

TEST(Machine, MergeTakesDetailsAndAddsFlags)
{
    RefPtr<Machine> advertised(new Machine(L"host", 0x9));
    advertised->SetDetails(SomeId(3), L"Press");

    // A registered entry keeps its flags and takes the details.
    RefPtr<Machine> registered(new Machine(L"HOST", 0xFFFFFFFFu));
    // Flags combine by OR, so with all bits already set 0x9 changes nothing.
    registered->Merge(*advertised);
    EXPECT_EQ(0xFFFFFFFFu, registered->GetFlags());
    EXPECT_TRUE(registered->IsDetailId(SomeId(3)));
    EXPECT_TRUE(registered->IsDetailName(L"press"));

    // An advertisement without details leaves the details there are and adds its bits.
    RefPtr<Machine> plain(new Machine(L"host", 0x2));
    advertised->Merge(*plain);
    // 0x9 | 0x2 = 0xB.
    EXPECT_EQ(0xBu, advertised->GetFlags());
    EXPECT_TRUE(advertised->IsDetailName(L"Press"));

    // Reset clears flags and details but leaves the name, so the object still identifies its
    // machine.
    advertised->Reset();
    EXPECT_EQ(0u, advertised->GetFlags());
    EXPECT_FALSE(advertised->HasDetails());
    EXPECT_EQ(std::wstring(L"host"), advertised->GetName().c_str());
}
