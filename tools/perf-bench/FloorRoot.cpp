/*
 * Does the bare work of a sorted listing: makes a sort key for each name, sorts by key, builds a
 * BrowseRecord for each, then copies and frees their strings. Nothing is returned.
 */
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstring>

#include "Floors.h"

namespace perfbench {

namespace {

// name points into the caller's vector, which must stay unchanged while the keys are in use.
struct Keyed {
    std::vector<std::uint8_t> key;
    const std::wstring* name;
};

}  // namespace

void FloorRootListing(const std::vector<std::wstring>& names)
{
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (const std::wstring& n : names) {
        // The first call only asks for the size. With LCMAP_SORTKEY sizes are in bytes, hence the
        // byte buffer passed as wchar_t* below.
        const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, n.c_str(),
                                      static_cast<int>(n.size()), nullptr, 0);
        Keyed k{std::vector<std::uint8_t>(static_cast<std::size_t>(size)), &n};
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, n.c_str(), static_cast<int>(n.size()),
                     reinterpret_cast<wchar_t*>(k.key.data()), size);
        keyed.push_back(std::move(k));
    }
    // Sort keys compare byte by byte in the locale's order, so the locale's rules are applied once
    // for each name and not for each comparison.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<BrowseRecord> records;
    records.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        BrowseRecord r{};
        r.fieldMask = 0x009F;
        r.Name = SysAllocStringLen(k.name->c_str(), static_cast<UINT>(k.name->size()));
        r.Extra = SysAllocString(L"0=1");
        records.push_back(r);
    }
    for (BrowseRecord& r : records) {
        BSTR name = SysAllocStringLen(r.Name, SysStringLen(r.Name));
        BSTR extra = SysAllocStringLen(r.Extra, SysStringLen(r.Extra));
        SysFreeString(name);
        SysFreeString(extra);
        SysFreeString(r.Name);
        SysFreeString(r.Extra);
    }
}

}  // namespace perfbench
