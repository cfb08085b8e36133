/*
 * Hands out room for copies by advancing an offset through a series of fixed blocks, so a short
 * copy seldom needs an allocation. The vectors hold pointers to the blocks, so growing or moving a
 * vector leaves the bytes, and the views into them, where they are.
 */
#include "tools/velto-explorer/model/RowText.h"

#include <cstring>
#include <utility>

namespace explorer {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

RowText::RowText(RowText&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      current_(std::exchange(other.current_, 0)),
      used_(std::exchange(other.used_, 0)),
      large_(std::move(other.large_)),
      largeBytes_(std::exchange(other.largeBytes_, 0))
{
    other.blocks_.clear();
    other.large_.clear();
}

RowText& RowText::operator=(RowText&& other) noexcept
{
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        large_ = std::move(other.large_);
        other.blocks_.clear();
        other.large_.clear();
        current_ = std::exchange(other.current_, 0);
        used_ = std::exchange(other.used_, 0);
        largeBytes_ = std::exchange(other.largeBytes_, 0);
    }
    return *this;
}

void RowText::Clear()
{
    // Rewinding to the first block is enough to reuse them all in turn. The large pieces are
    // released, so Capacity falls by their sizes.
    current_ = 0;
    used_ = 0;
    large_.clear();
    largeBytes_ = 0;
}

std::size_t RowText::Capacity() const { return blocks_.size() * kBlockBytes + largeBytes_; }

void* RowText::Room(std::size_t bytes)
{
    // Every piece starts on a wchar_t boundary.
    const std::size_t rounded = (bytes + alignof(wchar_t) - 1) & ~(alignof(wchar_t) - 1);
    // The limit is a quarter block, 65,536 bytes, which also bounds what is left unused when a
    // block is closed early.
    if (rounded > kBlockBytes / 4) {
        // A long piece gets a block of its own; the current block keeps its free space.
        large_.emplace_back(new unsigned char[rounded]);
        largeBytes_ += rounded;
        return large_.back().get();
    }
    if (blocks_.empty() || rounded > kBlockBytes - used_) {
        // The next block may be one kept by Clear; a new one is allocated only when current_ has
        // passed the last.
        if (!blocks_.empty())
            ++current_;
        if (current_ == blocks_.size())
            blocks_.emplace_back(new unsigned char[kBlockBytes]);
        used_ = 0;
    }
    void* p = blocks_[current_].get() + used_;
    used_ += rounded;
    return p;
}

std::wstring_view RowText::Keep(const wchar_t* chars, std::size_t n)
{
    if (n == 0 || chars == nullptr)
        return std::wstring_view();
    auto* p = static_cast<wchar_t*>(Room(n * sizeof(wchar_t)));
    std::memcpy(p, chars, n * sizeof(wchar_t));
    return std::wstring_view(p, n);
}

const std::uint8_t* RowText::Keep(const std::uint8_t* bytes, std::size_t n)
{
    if (n == 0 || bytes == nullptr)
        return nullptr;
    auto* p = static_cast<std::uint8_t*>(Room(n));
    std::memcpy(p, bytes, n);
    return p;
}

}  // namespace explorer
