// The characters and data bytes of one listing's rows, kept together in large blocks that never
// move: a listing of 65,535 records costs a few allocations instead of one per string, and the
// rows that point into it stay valid while the store lives, wherever it is moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace explorer {

class RowText {
public:
    RowText() = default;
    RowText(RowText&& other) noexcept;
    RowText& operator=(RowText&& other) noexcept;
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;

    // A copy of n characters (none: an empty view) that lives as long as the store.
    std::wstring_view Keep(const wchar_t* chars, std::size_t n);
    // A copy of n bytes (none: null) that lives as long as the store.
    const std::uint8_t* Keep(const std::uint8_t* bytes, std::size_t n);

private:
    void* Room(std::size_t bytes);

    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    unsigned char* next_ = nullptr;  // free space of the last block
    std::size_t left_ = 0;
};

}  // namespace explorer
