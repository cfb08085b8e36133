#include "qv/vks/SortKey.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace qv {
namespace vks {

namespace {

constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
// Room for the key of a name of a few dozen characters.
constexpr std::size_t kLocalKeyBytes = 256;

}  // namespace

SortKey::SortKey(const StringBase<>& name)
    : name_(name)
{
    const uint32_t n = name_.length();
    if (n == 0 || n > static_cast<uint32_t>(INT_MAX / 8))
        return;  // the empty name sorts first by comparison; very long names compare directly
    for (uint32_t i = 0; i < n; ++i)
        if (name_.c_str()[i] == L'\0')
            return;
    // One call for the usual short name, into a buffer on the stack; the size is asked for only
    // when that buffer is too small.
    std::uint8_t local[kLocalKeyBytes];
    const int got = LCMapStringW(LOCALE_USER_DEFAULT, kFlags, name_.c_str(), static_cast<int>(n),
                                 reinterpret_cast<wchar_t*>(local), static_cast<int>(sizeof local));
    if (got > 0) {
        key_.assign(local, local + got);
        return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return;
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, kFlags, name_.c_str(), static_cast<int>(n), nullptr, 0);
    if (size <= 0)
        return;
    key_.resize(static_cast<std::size_t>(size));
    // The key is written as bytes through the wide-character parameter.
    if (LCMapStringW(LOCALE_USER_DEFAULT, kFlags, name_.c_str(), static_cast<int>(n),
                     reinterpret_cast<wchar_t*>(key_.data()), size) != size)
        key_.clear();
}

int SortKey::compare(const SortKey& other) const noexcept
{
    if (key_.empty() || other.key_.empty())
        return name_.compare(other.name_);
    const std::size_t n = key_.size() < other.key_.size() ? key_.size() : other.key_.size();
    const int r = std::memcmp(key_.data(), other.key_.data(), n);
    if (r != 0)
        return r < 0 ? -1 : 1;
    return key_.size() == other.key_.size() ? 0 : (key_.size() < other.key_.size() ? -1 : 1);
}

}  // namespace vks
}  // namespace qv
