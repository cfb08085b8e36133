/*
 * Forwards to a heap-allocated CRITICAL_SECTION that each wrapper owns until it is destroyed or
 * moved from.
 */
#include "qv/vks/osdep/CriticalSection.h"

#include <windows.h>
#include <utility>

namespace qv {
namespace vks {
namespace osdep {

CriticalSection::CriticalSection()
    : section_(new CRITICAL_SECTION)
{
    InitializeCriticalSection(section_);
}

CriticalSection::~CriticalSection()
{
    // Null after a move, when the lock belongs to another wrapper.
    if (section_) {
        DeleteCriticalSection(section_);
        delete section_;
    }
}

CriticalSection::CriticalSection(CriticalSection&& other) noexcept
    : section_(other.section_)
{
    other.section_ = nullptr;
}

CriticalSection& CriticalSection::operator=(CriticalSection&& other) noexcept
{
    // The lock held here before goes to other, whose destructor deletes it; self-assignment
    // changes nothing.
    std::swap(section_, other.section_);
    return *this;
}

void CriticalSection::Enter() noexcept { EnterCriticalSection(section_); }

void CriticalSection::Leave() noexcept { LeaveCriticalSection(section_); }

bool CriticalSection::TryEnter() noexcept { return TryEnterCriticalSection(section_) != FALSE; }

}  // namespace osdep
}  // namespace vks
}  // namespace qv
