// A name with its sort key in the user's default locale, ignoring case (LCMapStringW with
// LCMAP_SORTKEY | NORM_IGNORECASE): keys order names exactly as StringBase::compare does, so
// an ordered container keyed by names computes each key once and then compares bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

class SortKey {
public:
    // Computes the key; raises std::bad_alloc when memory runs out. A name with an embedded NUL
    // (or one the system cannot map) keeps no key and compares by StringBase::compare.
    explicit SortKey(const StringBase<>& name);

    const StringBase<>& name() const noexcept { return name_; }
    // -1, 0 or 1, as name().compare(other.name()).
    int compare(const SortKey& other) const noexcept;
    bool operator<(const SortKey& other) const noexcept { return compare(other) < 0; }

private:
    StringBase<> name_;
    std::vector<std::uint8_t> key_;  // empty: no key
};

}  // namespace vks
}  // namespace qv
