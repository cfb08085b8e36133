// The machine list without a network: order, merging, the enumeration cursor and slot order.
#include "qv/veltoXT/machineDiscovery/MachineList.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "qv/vks/osdep/GetLocalMachineName.h"

using qv::veltoXT::machineDiscovery::IMachine;
using qv::veltoXT::machineDiscovery::IMachineList;
using qv::veltoXT::machineDiscovery::Machine;
using qv::veltoXT::machineDiscovery::MachineList;
using qv::veltoXT::machineDiscovery::MachineVector;
using qv::vks::RefPtr;

namespace {

// Takes the stored length instead of searching for a terminator.
std::wstring Text(const qv::vks::StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

// Flips the case of each letter, giving a spelling that differs from the original but is equal
// when case is ignored.
std::wstring SwapCase(std::wstring s)
{
    for (wchar_t& c : s)
        c = std::iswupper(c) ? static_cast<wchar_t>(std::towlower(c)) : static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The local RefPtr keeps the entry alive during the call and lets go on return, so the list cannot
// rely on it afterwards.
void Add(MachineList& list, const wchar_t* name, std::uint32_t flags)
{
    RefPtr<Machine> m(new Machine(name, flags));
    list.AddMachine(*m);
}

class MachineListTest : public ::testing::Test {
protected:
    MachineListTest()
        : list_(new MachineList(false, 1000))
    {
    }

    // The pointer starts as null because GetMachine releases whatever it holds on entry. A hit
    // hands back a reference that is released here, after the name has been copied.
    std::wstring NameAt(std::uint32_t index)
    {
        IMachine* m = nullptr;
        if (!list_->GetMachine(index, &m))
            return L"<none>";
        const std::wstring name = Text(m->GetName());
        m->Release();
        return name;
    }

    RefPtr<MachineList> list_;
};

}  // namespace

TEST_F(MachineListTest, EntriesFollowTheLocalMachineInCaseInsensitiveOrder)
{
    for (const wchar_t* name : {L"delta", L"Alpha", L"charlie", L"bravo"})
        Add(*list_, name, 1);
    // Four added names plus the local machine, which the list holds from the start at index 0.
    ASSERT_EQ(5u, list_->GetMachineCount());
    EXPECT_EQ(Text(qv::vks::osdep::GetLocalMachineName()), NameAt(0));

    // Out of order: each index still names its own position.
    EXPECT_EQ(L"charlie", NameAt(3));
    EXPECT_EQ(L"Alpha", NameAt(1));
    EXPECT_EQ(L"bravo", NameAt(2));
    EXPECT_EQ(L"delta", NameAt(4));
    // Asking for the same index twice, then going back to 1, checks that the cursor neither moves
    // on by itself nor runs only forwards.
    EXPECT_EQ(L"delta", NameAt(4));
    EXPECT_EQ(L"Alpha", NameAt(1));

    MachineVector all;
    list_->GetMachines(all);
    std::vector<std::wstring> names;
    for (const auto& m : all)
        names.push_back(Text(m->GetName()));
    EXPECT_EQ((std::vector<std::wstring>{NameAt(0), L"Alpha", L"bravo", L"charlie", L"delta"}), names);
}

TEST_F(MachineListTest, PastTheLastIndexTheOutParameterIsReleasedAndNull)
{
    Add(*list_, L"one", 1);
    IMachine* m = nullptr;
    ASSERT_TRUE(list_->GetMachine(1, &m));
    ASSERT_NE(nullptr, m);
    // Three references now exist: the list's, the one in m and this extra one. The failing call
    // drops m's, so Release below goes from 2 to 1.
    m->AddRef();
    IMachine* const held = m;
    EXPECT_FALSE(list_->GetMachine(2, &m));
    EXPECT_EQ(nullptr, m);
    // The list released the reference *inOut held: dropping ours leaves only the list's.
    EXPECT_EQ(1u, held->Release());

    EXPECT_TRUE(list_->GetMachine(0, &m));
    ASSERT_NE(nullptr, m);
    // m still holds the first result here. The call releases it before storing the new one, so a
    // single Release afterwards balances both calls.
    EXPECT_TRUE(list_->GetMachine(0, &m));
    m->Release();
}

TEST_F(MachineListTest, AdvertisementsOfOneNameMerge)
{
    const std::wstring local = Text(qv::vks::osdep::GetLocalMachineName());
    // Differs from the local name only in case, so it merges into entry 0: the count stays 1, the
    // original spelling stays and the flags become 0x5.
    Add(*list_, SwapCase(local).c_str(), 0x5);
    EXPECT_EQ(1u, list_->GetMachineCount());

    RefPtr<Machine> detailed(new Machine(L"PRESS", 0x8));
    qv::vks::Guid id;
    id.data1 = 42;
    detailed->SetDetails(id, L"Line 4");
    Add(*list_, L"press", 0x1);
    list_->AddMachine(*detailed);
    ASSERT_EQ(2u, list_->GetMachineCount());

    MachineVector all;
    list_->GetMachines(all);
    EXPECT_EQ(local, Text(all[0]->GetName()));
    EXPECT_EQ(0x5u, all[0]->GetFlags());
    EXPECT_EQ(L"press", Text(all[1]->GetName()));
    // 0x1 | 0x8 = 0x9. The details come from the second entry, the spelling from the first.
    EXPECT_EQ(0x9u, all[1]->GetFlags());
    EXPECT_TRUE(all[1]->IsDetailId(id));
}

// The browser calls through these slots; a reordered declaration would call the wrong operation.
TEST_F(MachineListTest, SlotOrder)
{
    Add(*list_, L"one", 0x1234);
    IMachineList* list = list_.get();
    // The object's first word points to its table of virtual functions. Calling a slot as a plain
    // function with the object as first argument works where both kinds of function share a
    // calling convention, as on 64-bit Windows.
    void** listTable = *reinterpret_cast<void***>(list);
    using GetMachineFn = bool (*)(IMachineList*, std::uint32_t, IMachine**);
    using CountFn = std::uint32_t (*)(IMachineList*);
    EXPECT_EQ(2u, reinterpret_cast<CountFn>(listTable[3])(list));
    IMachine* m = nullptr;
    ASSERT_TRUE(reinterpret_cast<GetMachineFn>(listTable[2])(list, 1, &m));

    void** machineTable = *reinterpret_cast<void***>(m);
    using NameFn = const qv::vks::StringBase<>* (*)(IMachine*);
    using FlagsFn = std::uint32_t (*)(IMachine*);
    using BoolFn = bool (*)(IMachine*);
    // A returned reference travels as an address, hence the pointer type in NameFn.
    EXPECT_EQ(L"one", Text(*reinterpret_cast<NameFn>(machineTable[2])(m)));
    EXPECT_EQ(0x1234u, reinterpret_cast<FlagsFn>(machineTable[3])(m));
    EXPECT_FALSE(reinterpret_cast<BoolFn>(machineTable[6])(m));
    m->Release();
}
