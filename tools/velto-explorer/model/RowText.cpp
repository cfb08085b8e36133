#include "tools/velto-explorer/model/RowText.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <utility>

namespace explorer {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

RowText::RowText(RowText&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      strings_(std::move(other.strings_)),
      tasks_(std::move(other.tasks_))
{
    other.strings_.clear();
    other.tasks_.clear();
}

RowText::~RowText() { Free(); }

void RowText::Free()
{
    for (wchar_t* s : strings_)
        SysFreeString(s);
    for (void* p : tasks_)
        CoTaskMemFree(p);
    strings_.clear();
    tasks_.clear();
}

RowText& RowText::operator=(RowText&& other) noexcept
{
    if (this != &other) {
        Free();
        strings_ = std::move(other.strings_);
        tasks_ = std::move(other.tasks_);
        other.strings_.clear();
        other.tasks_.clear();
        blocks_ = std::move(other.blocks_);
        next_ = std::exchange(other.next_, nullptr);
        left_ = std::exchange(other.left_, 0);
    }
    return *this;
}

void* RowText::Room(std::size_t bytes)
{
    // Every piece starts on a wchar_t boundary.
    const std::size_t rounded = (bytes + alignof(wchar_t) - 1) & ~(alignof(wchar_t) - 1);
    if (rounded > kBlockBytes / 4) {
        // A long piece gets a block of its own; the current block keeps its free space.
        blocks_.emplace_back(new unsigned char[rounded]);
        return blocks_.back().get();
    }
    if (rounded > left_) {
        blocks_.emplace_back(new unsigned char[kBlockBytes]);
        next_ = blocks_.back().get();
        left_ = kBlockBytes;
    }
    void* p = next_;
    next_ += rounded;
    left_ -= rounded;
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

std::wstring_view RowText::Adopt(wchar_t* bstr)
{
    if (bstr == nullptr)
        return std::wstring_view();
    strings_.push_back(bstr);
    return std::wstring_view(bstr, SysStringLen(bstr));
}

const std::uint8_t* RowText::Adopt(std::uint8_t* block)
{
    if (block == nullptr)
        return nullptr;
    tasks_.push_back(block);
    return block;
}

void RowText::Expect(std::size_t records)
{
    // A name, a text and an extra string at most, and a data block.
    strings_.reserve(strings_.size() + records * 3);
}

}  // namespace explorer
