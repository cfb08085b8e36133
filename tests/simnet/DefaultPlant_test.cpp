// The default plant keeps leading every road of a browse somewhere real: each browsable record
// names a listing that the service the browser will ask actually has.
#include "simnet/DefaultPlant.h"
#include "simnet/FoldCase.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using simnet::Plant;
using simnet::PlantMachine;
using simnet::PlantProcess;

// Machine and process of "\\machine\process\...", the process unquoted.
bool SplitPath(const std::wstring& path, std::wstring& machine, std::wstring& process)
{
    // A path without two leading backslashes is refused before either output is written, so
    // callers must check the result before using machine or process.
    if (path.compare(0, 2, L"\\\\") != 0)
        return false;
    const std::size_t slash = path.find(L'\\', 2);
    machine = path.substr(2, slash == std::wstring::npos ? std::wstring::npos : slash - 2);
    process.clear();
    // A path that names only a machine is still a success: "\\NORTH" gives machine "NORTH" and an
    // empty process.
    if (slash == std::wstring::npos)
        return true;
    std::size_t i = slash + 1;
    // Quoting lets a process name contain backslashes, and a doubled quote inside it stands for
    // one quote. So "\\M\'a''b\c'\x" gives the process "a'b\c", and the single quote after c ends
    // the scan.
    if (i < path.size() && path[i] == L'\'') {
        for (++i; i < path.size(); ++i) {
            if (path[i] == L'\'') {
                if (i + 1 < path.size() && path[i + 1] == L'\'') {
                    process.push_back(L'\'');
                    ++i;
                    continue;
                }
                break;
            }
            process.push_back(path[i]);
        }
    } else {
        // Without quotes the name ends at the next backslash or at the end of the path:
        // "\\M\P\x\y" gives "P", and the rest of the path is dropped.
        const std::size_t end = path.find(L'\\', i);
        process = path.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
    }
    return true;
}

// Folds the case of both names, because records and resolutions may spell a machine differently
// from the plant. The result points into the plant and is valid only while that plant exists
// unchanged; an unknown name gives null.
const PlantMachine* FindMachine(const Plant& plant, const std::wstring& name)
{
    for (const auto& m : plant.machines) {
        if (simnet::FoldCase(m.name) == simnet::FoldCase(name))
            return &m;
    }
    return nullptr;
}

// Null covers both an unknown machine and an unknown process on a known one, so callers need a
// single check.
const PlantProcess* FindProcess(const Plant& plant, const std::wstring& machine, const std::wstring& name)
{
    const PlantMachine* m = FindMachine(plant, machine);
    if (m == nullptr)
        return nullptr;
    for (const auto& p : m->processes) {
        if (simnet::FoldCase(p.name) == simnet::FoldCase(name))
            return &p;
    }
    return nullptr;
}

// Service names are compared exactly, unlike machine, process and path names, which are
// case-folded.
bool Offers(const PlantProcess& p, const wchar_t* service)
{
    for (const auto& s : p.services) {
        if (s.name == service)
            return true;
    }
    return false;
}

// Compares whole paths, so a listing of a parent or child path doesn't count as a match.
bool Has(const std::vector<simnet::Listing>& listings, const std::wstring& path)
{
    for (const auto& l : listings) {
        if (simnet::FoldCase(l.path) == simnet::FoldCase(path))
            return true;
    }
    return false;
}

}  // namespace

TEST(DefaultPlant, EveryBrowsableRecordLeadsToAListing)
{
    const Plant plant = simnet::DefaultPlant();
    std::set<std::uint16_t> types;
    std::uint32_t fields = 0;
    // These start false and are only ever or-ed during the walk, so one fitting record anywhere in
    // the plant is enough. They are asserted after the loops.
    bool wideName = false, longText = false, midName = false, longerFixed = false, padded = false, data = false;
    bool redirect = false, large = false;
    std::set<int> versions;

    for (const PlantMachine& machine : plant.machines) {
        for (const PlantProcess& process : machine.processes) {
            for (const auto& s : process.services)
                versions.insert(s.version);
            for (const auto& r : process.resolutions) {
                // A resolution with a negative status is not followed, so its machine and process
                // need not exist.
                if (r.status < 0)
                    continue;
                SCOPED_TRACE(r.path);
                const PlantProcess* target = FindProcess(plant, r.machine, r.process);
                ASSERT_NE(nullptr, target);
                ASSERT_TRUE(Offers(*target, r.service.c_str()));
                if (r.service == L"ZEZIRIVADI_BROWSER") {
                    EXPECT_TRUE(Has(target->items, r.path));
                }
                // Comparing addresses is enough to tell another process from this one, since both
                // point into the same plant object.
                redirect = redirect || (target != &process && r.service == L"ZEZIRIVADI_BROWSER" && r.hasItemPath);
            }
            auto check = [&](const simnet::Listing& listing) {
                SCOPED_TRACE(listing.path);
                // The chunk must be smaller than the record count, so that the listing can't fit
                // in one chunk.
                large = large || (listing.records.size() >= 2000 && listing.chunk != 0 &&
                                  listing.chunk < listing.records.size());
                for (const auto& r : listing.records) {
                    types.insert(r.type);
                    fields |= r.fieldMask;
                    for (wchar_t c : r.name + r.text + r.extra)
                        wideName = wideName || c > 0xFF;
                    longText = longText || r.text.size() >= 4096;
                    midName = midName || (r.name.size() >= 32 && r.name.size() < 4096);
                    longerFixed = longerFixed || r.fixedSize > simnet::kRecordFixedSize;
                    padded = padded || r.framePadding > 0;
                    data = data || !r.data.empty();
                    std::wstring m, p;
                    // The coverage flags above have already counted this record. Only a record
                    // that carries a name, and whose name is a path, is followed further.
                    if (!(r.fieldMask & simnet::kFieldName) || !SplitPath(r.name, m, p))
                        continue;
                    SCOPED_TRACE(r.name);
                    if (r.type == 1) {
                        EXPECT_NE(nullptr, FindMachine(plant, m));
                    } else if (r.type == 2 || r.type == 4) {
                        const PlantProcess* target = FindProcess(plant, m, p);
                        // Inside the lambda a failed ASSERT returns from the lambda alone: the
                        // rest of this listing is skipped, but the walk goes on with the next one.
                        ASSERT_NE(nullptr, target);
                        EXPECT_TRUE(Offers(*target, L"PROCESS"));
                        EXPECT_TRUE(Has(target->listings, r.name));
                    } else if (r.type >= 5 && r.type <= 7) {
                        // Reached through the last resolution of its process: its own item
                        // browser, or the one its process manager redirects to.
                        const PlantProcess* owner = FindProcess(plant, m, p);
                        ASSERT_NE(nullptr, owner);
                        const PlantProcess* target = owner;
                        // Each usable resolution overwrites the target, so the last one wins. With
                        // none, the owner itself must have the item browser. FindProcess may
                        // return null here, hence the check after the loop.
                        for (const auto& res : owner->resolutions) {
                            if (res.status >= 0)
                                target = FindProcess(plant, res.machine, res.process);
                        }
                        ASSERT_NE(nullptr, target);
                        EXPECT_TRUE(Offers(*target, L"ZEZIRIVADI_BROWSER"));
                        EXPECT_TRUE(Has(target->items, r.name)) << "item browser road";
                    }
                }
            };
            for (const auto& l : process.listings)
                check(l);
            for (const auto& l : process.items)
                check(l);
        }
    }
    // Every class of record type: hidden machine-level kinds, machine, process manager, refused
    // and hidden, process-manager listing, item browser, shown but refused, and beyond.
    for (std::uint16_t t : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 24, 25, 26})
        EXPECT_TRUE(types.count(t)) << t;
    // The mask 0x7EFF covers bits 0 to 14 except bit 8, so a plant that never sets bit 8 still
    // passes.
    EXPECT_EQ(0x7EFFu, fields & 0x7EFFu) << "every field of a record";
    EXPECT_TRUE(wideName && longText && midName && longerFixed && padded && data);
    EXPECT_TRUE(redirect) << "a resolution to an item browser in another process";
    EXPECT_TRUE(large);
    EXPECT_TRUE(versions.count(1) && versions.count(2));

    // Services of every machine-level kind, and the class-ads service on the local machine.
    std::set<std::wstring> services;
    const PlantMachine* local = nullptr;
    for (const PlantMachine& machine : plant.machines) {
        if (machine.local)
            local = &machine;
        for (const auto& p : machine.processes) {
            for (const auto& s : p.services)
                services.insert(s.name);
        }
    }
    for (const wchar_t* s : {L"PROCESS", L"ZEZIRIVADI_BROWSER", L"MARLOCK", L"AlarmServer", L"HISTORIAN"}) {
        EXPECT_TRUE(services.count(s)) << std::string(s, s + wcslen(s));
    }
    ASSERT_NE(nullptr, local);
    const PlantProcess* ads = FindProcess(plant, local->name, L"VeltoClassifieds");
    ASSERT_NE(nullptr, ads);
    EXPECT_TRUE(Offers(*ads, L"CLASSADS"));
    bool detailed = false;
    for (const auto& a : plant.advertised)
        detailed = detailed || a.hasDetails;
    EXPECT_TRUE(detailed);
    // Compares totals only: there must be at least as many advertisements as machines, but they
    // are not matched by name.
    EXPECT_GE(plant.advertised.size(), plant.machines.size());
}
