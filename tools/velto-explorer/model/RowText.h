// The characters and data bytes of one listing's rows, copied together into large blocks that
// never move, so that the rows that point into the store stay valid while it lives, wherever it
// is moved. A store that is cleared keeps its blocks for the next listing: a listing of 65,535
// records is then taken in by writing memory already touched, with no allocation per string.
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
    ~RowText() = default;
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;

    // A copy of n characters (none: an empty view) that lives as long as the store's contents.
    std::wstring_view Keep(const wchar_t* chars, std::size_t n);
    // A copy of n bytes (none: null) that lives as long as the store's contents.
    const std::uint8_t* Keep(const std::uint8_t* bytes, std::size_t n);
    // Forgets every copy (views into it dangle) and keeps the room of the standard blocks.
    void Clear();
    // The bytes of the blocks it holds, used or not.
    std::size_t Capacity() const;

private:
    void* Room(std::size_t bytes);

    std::vector<std::unique_ptr<unsigned char[]>> blocks_;  // of kBlockBytes each
    std::size_t current_ = 0;                               // the block being filled
    std::size_t used_ = 0;                                  // bytes of it taken
    std::vector<std::unique_ptr<unsigned char[]>> large_;   // a block for each long piece
    std::size_t largeBytes_ = 0;
};

}  // namespace explorer
