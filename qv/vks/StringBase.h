// The support library's string: characters in COM task-allocator memory so that a string made
// in one module can be released in another. Exactly three pointers (begin, end, capacity end);
// *end is always a NUL and one character beyond capacity end is always allocated for it.
// Instantiated for wchar_t (StringBase<>, UTF-16) and char (NarrowString); the definitions live
// in StringBase.cpp.
#pragma once

#include <cstdint>

namespace qv {
namespace vks {

// C: character type; O: the other width (conversions through the ANSI code page).
template <class C = wchar_t, class O = char, class P = char>
class StringBase {
public:
    typedef C value_type;
    typedef StringBase<O, C, C> OtherWidth;
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    StringBase();
    StringBase(const StringBase& other);
    // The source keeps a valid empty string (a new one-character buffer).
    StringBase(StringBase&& other);
    StringBase(const C* text);  // null is ""
    StringBase(const C* text, uint32_t length);
    StringBase(const C* first, const C* last);
    StringBase(uint32_t count, C ch);
    // From the other width, through the ANSI code page.
    explicit StringBase(const O* text);  // null is ""
    explicit StringBase(const OtherWidth& other);
    ~StringBase();

    StringBase& operator=(const StringBase& other);
    StringBase& operator=(StringBase&& other) noexcept;
    StringBase& operator=(const C* text);
    StringBase& operator=(const OtherWidth& other);
    StringBase& assign(const C* text, uint32_t length);
    StringBase& assign(const C* text);
    StringBase& assign(const StringBase& other);

    const C* c_str() const noexcept { return begin_; }
    const C* data() const noexcept { return begin_; }
    uint32_t length() const noexcept { return static_cast<uint32_t>(end_ - begin_); }
    uint32_t size() const noexcept { return length(); }
    uint32_t capacity() const noexcept { return static_cast<uint32_t>(capacityEnd_ - begin_); }
    bool empty() const noexcept { return end_ == begin_; }
    // Unchecked access.
    C* begin() noexcept { return begin_; }
    C* end() noexcept { return end_; }
    const C* begin() const noexcept { return begin_; }
    const C* end() const noexcept { return end_; }
    C& operator[](uint32_t i) noexcept { return begin_[i]; }
    const C& operator[](uint32_t i) const noexcept { return begin_[i]; }

    StringBase& append(const C* text);  // null appends nothing
    StringBase& append(const C* text, uint32_t length);
    StringBase& append(uint32_t count, C ch);
    StringBase& append(const StringBase& other);
    // count is clamped to other's length from pos; pos beyond other's end raises OutOfRange2.
    StringBase& append(const StringBase& other, uint32_t pos, uint32_t count);
    StringBase& operator+=(const StringBase& other) { return append(other); }
    StringBase& operator+=(const C* text) { return append(text); }
    StringBase& operator+=(C ch) { return append(1, ch); }
    void push_back(C ch) { append(1, ch); }

    // pos > length raises OutOfRange2 ("String offset out of range").
    StringBase substr(uint32_t pos, uint32_t count = npos) const;
    // Positions past the end are clamped; pos + count overflowing u32 raises OutOfRange.
    StringBase substrClamped(uint32_t pos, uint32_t count = npos) const;
    // pos > length raises OutOfRange2. With shrink, a capacity outside [length, 2 x length]
    // is cut back to the new length.
    StringBase& erase(uint32_t pos, uint32_t count = npos, bool shrink = false);
    void clear() noexcept;
    void reserve(uint32_t capacity);
    void swap(StringBase& other) noexcept;

    uint32_t find(C ch, uint32_t start = 0) const noexcept;
    uint32_t find(const StringBase& sub, uint32_t start = 0) const noexcept;
    uint32_t find(const C* sub, uint32_t start = 0) const noexcept;
    uint32_t rfind(const StringBase& sub, uint32_t start = npos) const noexcept;
    uint32_t rfind(C ch, uint32_t start = npos) const noexcept;

    // Case-insensitive (CompareStringW / CompareStringA, user default locale), -1, 0 or 1.
    int compare(const StringBase& other) const noexcept;
    int compare(const C* text) const noexcept;
    // Case-insensitive equality: compare(...) == 0, decided by ASCII folding where the locale
    // cannot differ from it (EqualTextNoCase, wide strings only).
    bool equals(const StringBase& other) const noexcept;
    bool equals(const C* text) const noexcept;
    // Exact code-unit equality.
    bool equalsExact(const StringBase& other) const noexcept;

    // Makes the string length characters long under the assignment reuse rule and returns its
    // buffer for the caller to fill; the content is unspecified until then.
    C* resizeForOverwrite(uint32_t length);
    // A new string of exactly na + nb characters.
    static StringBase Concat(const C* a, uint32_t na, const C* b, uint32_t nb);

private:
    void Reallocate(uint32_t capacity);  // keeps the content; capacity >= length
    void AssignOther(const O* text, uint32_t length);

    C* begin_;
    C* end_;
    C* capacityEnd_;
};

typedef StringBase<char, wchar_t, wchar_t> NarrowString;

static_assert(sizeof(StringBase<>) == 3 * sizeof(void*), "StringBase is three pointers");
static_assert(sizeof(NarrowString) == 3 * sizeof(void*), "NarrowString is three pointers");

// Exactly length(a) + length(b) characters.
template <class C, class O, class P>
StringBase<C, O, P> operator+(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b)
{
    return StringBase<C, O, P>::Concat(a.c_str(), a.length(), b.c_str(), b.length());
}

template <class C, class O, class P>
StringBase<C, O, P> operator+(const StringBase<C, O, P>& a, const C* b)
{
    return a + StringBase<C, O, P>(b);
}

template <class C, class O, class P>
StringBase<C, O, P> operator+(const C* a, const StringBase<C, O, P>& b)
{
    return StringBase<C, O, P>(a) + b;
}

template <class C, class O, class P>
bool operator==(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b) noexcept
{
    return a.equals(b);
}
template <class C, class O, class P>
bool operator!=(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b) noexcept
{
    return !a.equals(b);
}
template <class C, class O, class P>
bool operator<(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b) noexcept
{
    return a.compare(b) < 0;
}
template <class C, class O, class P>
bool operator>(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b) noexcept
{
    return a.compare(b) > 0;
}
template <class C, class O, class P>
bool operator<=(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b) noexcept
{
    return a.compare(b) <= 0;
}
template <class C, class O, class P>
bool operator>=(const StringBase<C, O, P>& a, const StringBase<C, O, P>& b) noexcept
{
    return a.compare(b) >= 0;
}

template <class C, class O, class P>
bool operator==(const StringBase<C, O, P>& a, const C* b) noexcept
{
    return a.equals(b);
}
template <class C, class O, class P>
bool operator!=(const StringBase<C, O, P>& a, const C* b) noexcept
{
    return !a.equals(b);
}
template <class C, class O, class P>
bool operator==(const C* a, const StringBase<C, O, P>& b) noexcept
{
    return b.equals(a);
}
template <class C, class O, class P>
bool operator!=(const C* a, const StringBase<C, O, P>& b) noexcept
{
    return !b.equals(a);
}

extern template class StringBase<wchar_t, char, char>;
extern template class StringBase<char, wchar_t, wchar_t>;

}  // namespace vks
}  // namespace qv
