#include "qv/veltoXT/machineDiscovery/SortedMachines.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <utility>

#include "qv/vks/NumericCast.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

using qv::vks::RefPtr;
using qv::vks::StringBase;

namespace {

constexpr DWORD kKeyFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
// Room for the key of a name of a few dozen characters.
constexpr std::size_t kLocalKeyBytes = 256;

// Appends name's key to keys and answers its length; 0 (nothing appended) for a name without a
// key: the empty name, one with an embedded NUL or one the system cannot map, which are then
// ordered by StringBase::compare, as qv::vks::SortKey orders them.
std::uint32_t AppendKey(const StringBase<>& name, std::vector<std::uint8_t>& keys)
{
    const std::uint32_t n = name.length();
    if (n == 0 || n > static_cast<std::uint32_t>(INT_MAX / 8))
        return 0;
    if (std::wmemchr(name.c_str(), L'\0', n) != nullptr)
        return 0;
    std::uint8_t local[kLocalKeyBytes];
    const int got = LCMapStringW(LOCALE_USER_DEFAULT, kKeyFlags, name.c_str(), static_cast<int>(n),
                                 reinterpret_cast<wchar_t*>(local), static_cast<int>(sizeof local));
    if (got > 0) {
        keys.insert(keys.end(), local, local + got);
        return static_cast<std::uint32_t>(got);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 0;
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, kKeyFlags, name.c_str(), static_cast<int>(n), nullptr, 0);
    if (size <= 0)
        return 0;
    const std::size_t at = keys.size();
    keys.resize(at + static_cast<std::size_t>(size));
    // The key is written as bytes through the wide-character parameter.
    if (LCMapStringW(LOCALE_USER_DEFAULT, kKeyFlags, name.c_str(), static_cast<int>(n),
                     reinterpret_cast<wchar_t*>(keys.data() + at), size) != size) {
        keys.resize(at);
        return 0;
    }
    return static_cast<std::uint32_t>(size);
}

std::uint32_t HashName(const StringBase<>& name) noexcept
{
    std::uint32_t h = 2166136261u;
    const wchar_t* const text = name.c_str();
    for (std::uint32_t i = 0; i < name.length(); ++i)
        h = (h ^ static_cast<std::uint32_t>(text[i])) * 16777619u;
    return h;
}

bool SameText(const StringBase<>& a, const StringBase<>& b) noexcept
{
    return a.length() == b.length() && std::wmemcmp(a.c_str(), b.c_str(), a.length()) == 0;
}

}  // namespace

int SortedMachines::Compare(const Entry& a, const Entry& b) const noexcept
{
    // The entries set aside were in order and one per name: their places order as their keys.
    if (a.place != 0 && b.place != 0)
        return a.place == b.place ? 0 : (a.place < b.place ? -1 : 1);
    if (a.keyLength == 0 || b.keyLength == 0)
        return a.machine->GetName().compare(b.machine->GetName());
    const std::uint32_t n = a.keyLength < b.keyLength ? a.keyLength : b.keyLength;
    const int r = std::memcmp(keys_.data() + a.keyAt, keys_.data() + b.keyAt, n);
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a.keyLength == b.keyLength ? 0 : (a.keyLength < b.keyLength ? -1 : 1);
}

void SortedMachines::Clear() noexcept
{
    entries_.clear();
    settled_ = 0;
    keys_.clear();
    ReleasePrevious();
}

void SortedMachines::Restart()
{
    ReleasePrevious();
    previous_.swap(entries_);
    previousKeys_.swap(keys_);
    // Queued machines were never sorted in: they cannot lend a place.
    previous_.resize(settled_);
    settled_ = 0;
    if (previous_.empty())
        return;
    std::size_t slots = 16;
    while (slots < previous_.size() * 2)
        slots *= 2;
    try {
        previousByName_.assign(slots, 0);
    } catch (...) {
        ReleasePrevious();
        throw;
    }
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < previous_.size(); ++i) {
        std::size_t slot = HashName(previous_[i].machine->GetName()) & mask;
        while (previousByName_[slot] != 0)
            slot = (slot + 1) & mask;
        previousByName_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

void SortedMachines::ReleasePrevious() noexcept
{
    previous_.clear();
    previousKeys_.clear();
    previousByName_.clear();
}

std::uint32_t SortedMachines::FindPrevious(const StringBase<>& name) const noexcept
{
    if (previousByName_.empty())
        return 0;
    const std::size_t mask = previousByName_.size() - 1;
    for (std::size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t place = previousByName_[slot];
        if (place == 0 || SameText(previous_[place - 1].machine->GetName(), name))
            return place;
    }
}

void SortedMachines::Reserve(std::size_t count) { entries_.reserve(entries_.size() + count); }

void SortedMachines::Append(RefPtr<Machine> machine)
{
    const std::size_t keyAt = keys_.size();
    const std::uint32_t place = FindPrevious(machine->GetName());
    std::uint32_t keyLength = 0;
    if (place != 0) {
        const Entry& seen = previous_[place - 1];
        keyLength = seen.keyLength;
        keys_.insert(keys_.end(), previousKeys_.data() + seen.keyAt, previousKeys_.data() + seen.keyAt + keyLength);
    } else {
        keyLength = AppendKey(machine->GetName(), keys_);
    }
    try {
        entries_.push_back(Entry{std::move(machine), qv::vks::NumericCast<std::uint32_t>(keyAt), keyLength, place});
    } catch (...) {
        keys_.resize(keyAt);
        throw;
    }
}

void SortedMachines::Settle()
{
    if (settled_ == entries_.size())
        return;
    const auto less = [this](const Entry& a, const Entry& b) { return Compare(a, b) < 0; };
    // Both keep equal names in the order they came: the entry already present, then the queued
    // machines in the order of Append.
    std::stable_sort(entries_.begin() + static_cast<std::ptrdiff_t>(settled_), entries_.end(), less);
    std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(settled_), entries_.end(),
                       less);

    // entries_[0, kept) are the first of their names; each later one merges into its group's
    // first or moves up to start a group of its own.
    std::size_t kept = 1;
    try {
        for (std::size_t i = 1; i < entries_.size(); ++i) {
            Entry& first = entries_[kept - 1];
            if (Compare(first, entries_[i]) == 0) {
                first.machine->Merge(*entries_[i].machine);
                entries_[i].machine.reset();
            } else {
                if (kept != i)
                    entries_[kept] = std::move(entries_[i]);
                ++kept;
            }
        }
    } catch (...) {
        entries_.resize(kept);
        settled_ = kept;
        throw;
    }
    entries_.resize(kept);
    settled_ = kept;
}

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
