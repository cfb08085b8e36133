/*
 * Ends each input right at a no-access page; Place reuses one buffer, so a new input can overwrite
 * the previous one.
 */
#include "GuardedInput.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace fuzz {

GuardedInput::GuardedInput(std::size_t capacity)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    // Rounds up to whole pages and adds one: with 4096-byte pages a capacity of 65536 gives 69632,
    // and 0 still leaves one readable page.
    readable_ = (capacity + page - 1) / page * page + page;
    base_ =
        static_cast<std::uint8_t*>(VirtualAlloc(nullptr, readable_ + page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    if (!base_ || !VirtualProtect(base_ + readable_, page, PAGE_NOACCESS, &old))
        throw std::runtime_error("no guard page");
}

GuardedInput::~GuardedInput() { VirtualFree(base_, 0, MEM_RELEASE); }

const std::uint8_t* GuardedInput::Place(const std::uint8_t* data, std::size_t size)
{
    if (size > readable_)
        throw std::length_error("input larger than the guarded buffer");
    // An empty input gets the guard page's own address, so reading even one byte faults.
    std::uint8_t* at = base_ + readable_ - size;
    if (size)
        std::memcpy(at, data, size);
    return at;
}

}  // namespace fuzz
