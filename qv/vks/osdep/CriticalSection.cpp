#include "qv/vks/osdep/CriticalSection.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace qv {
namespace vks {
namespace osdep {

// owner is written only by the thread that holds the section (on its first Enter and its last
// Leave), so a thread that reads its own id there holds the section, and levels is then its own
// to read. Thread id 0 belongs to no thread that can run this code.
struct CriticalSection::State {
    CRITICAL_SECTION section;
    std::atomic<DWORD> owner{0};
    std::uint32_t levels = 0;  // the holder's
};

CriticalSection::CriticalSection()
    : state_(new State)
{
    InitializeCriticalSection(&state_->section);
}

CriticalSection::~CriticalSection()
{
    if (state_) {
        DeleteCriticalSection(&state_->section);
        delete state_;
    }
}

CriticalSection::CriticalSection(CriticalSection&& other) noexcept
    : state_(other.state_)
{
    other.state_ = nullptr;
}

CriticalSection& CriticalSection::operator=(CriticalSection&& other) noexcept
{
    std::swap(state_, other.state_);
    return *this;
}

void CriticalSection::Enter() noexcept
{
    EnterCriticalSection(&state_->section);
    if (state_->levels++ == 0)
        state_->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

void CriticalSection::Leave() noexcept
{
    if (--state_->levels == 0)
        state_->owner.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&state_->section);
}

bool CriticalSection::TryEnter() noexcept
{
    if (TryEnterCriticalSection(&state_->section) == FALSE)
        return false;
    if (state_->levels++ == 0)
        state_->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    return true;
}

std::uint32_t CriticalSection::HeldLevels() const noexcept
{
    if (state_->owner.load(std::memory_order_relaxed) != GetCurrentThreadId())
        return 0;
    return state_->levels;
}

std::uint32_t CriticalSection::LeaveAll() noexcept
{
    const std::uint32_t levels = HeldLevels();
    for (std::uint32_t i = 0; i < levels; ++i)
        Leave();
    return levels;
}

void CriticalSection::EnterLevels(std::uint32_t levels) noexcept
{
    for (std::uint32_t i = 0; i < levels; ++i)
        Enter();
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
