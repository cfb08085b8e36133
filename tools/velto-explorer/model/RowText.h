// The characters and data bytes of one listing's rows: the BSTRs and data blocks the browser
// handed out, taken over as they are, and short copies kept together in large blocks that never
// move. A listing of 65,535 records is neither copied nor freed string by string while it is
// taken in, and the rows that point into it stay valid while the store lives, wherever it is
// moved. The store frees what it took over when it is destroyed, on whichever thread that is.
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
    ~RowText();
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;

    // A copy of n characters (none: an empty view) that lives as long as the store.
    std::wstring_view Keep(const wchar_t* chars, std::size_t n);
    // A copy of n bytes (none: null) that lives as long as the store.
    const std::uint8_t* Keep(const std::uint8_t* bytes, std::size_t n);
    // Takes over a BSTR (freed with the store; null: an empty view) and answers its characters.
    std::wstring_view Adopt(wchar_t* bstr);
    // Takes over a block of the COM task allocator (freed with the store; null: null).
    const std::uint8_t* Adopt(std::uint8_t* block);
    // Room for the pieces of n more records to be taken over without growing on the way.
    void Expect(std::size_t records);

private:
    void* Room(std::size_t bytes);
    void Free();

    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    unsigned char* next_ = nullptr;  // free space of the last block
    std::size_t left_ = 0;
    std::vector<wchar_t*> strings_;  // BSTRs taken over
    std::vector<void*> tasks_;       // task-allocator blocks taken over
};

}  // namespace explorer
