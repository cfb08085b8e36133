// Implements a counted, NUL-terminated string for wide and narrow characters over COM task memory.
// Three pointers describe it: begin_ is never null, end_ marks the terminating NUL, and
// capacityEnd_ the last place that NUL may take, so a buffer has one character more than its
// capacity. Assignment and resizing reuse a buffer only when it fits fairly closely, while append
// grows by doubling. New buffers are installed only after allocation has succeeded, so running out
// of memory leaves the string as it was. Searches and equalsExact compare raw characters; compare
// and equals go through the NoCase functions.
#define QV_SOURCE "qv\\vks\\StringBase"
#include "qv/vks/StringBase.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <objbase.h>

#include "qv/vks/AnsiToWide.h"
#include "qv/vks/CompareTextNoCase.h"
#include "qv/vks/EqualTextNoCase.h"
#include "qv/vks/NumericCast.h"
#include "qv/vks/SafeInteger.h"
#include "qv/vks/WideToAnsi.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

namespace qv {
namespace vks {

namespace {

// The longest string: its characters plus the NUL must be counted in u32, and for UTF-16 the
// count plus one must stay within 0x7FFFFFFF.
template <class C>
uint32_t MaxLength();
template <>
uint32_t MaxLength<wchar_t>()
{
    return 0x7FFFFFFEu;
}
template <>
uint32_t MaxLength<char>()
{
    return 0xFFFFFFFEu;
}

template <class C>
void CheckLength(uint64_t length)
{
    if (length > MaxLength<C>())
        QV_RAISE(exception::OutOfRange());
}

// A buffer of capacity characters plus the NUL, or null when memory runs out.
template <class C>
C* TryAllocate(uint32_t capacity) noexcept
{
    // No length check here: callers pass lengths within MaxLength, which keeps the byte count
    // within u32, at most 0x7FFFFFFF x 2 = 0xFFFFFFFE for UTF-16.
    return static_cast<C*>(CoTaskMemAlloc((static_cast<size_t>(capacity) + 1) * sizeof(C)));
}

template <class C>
C* Allocate(uint32_t capacity)
{
    CheckLength<C>(capacity);
    C* p = TryAllocate<C>(capacity);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

uint32_t TextLength(const wchar_t* text) { return text ? NumericCast<uint32_t>(std::wcslen(text)) : 0; }
uint32_t TextLength(const char* text) { return text ? NumericCast<uint32_t>(std::strlen(text)) : 0; }

template <class C>
void Copy(C* target, const C* source, uint32_t count) noexcept
{
    // memmove because source and target may overlap, as in erase or when a string is assigned part
    // of itself; a zero count lets source be null.
    if (count != 0)
        std::memmove(target, source, static_cast<size_t>(count) * sizeof(C));
}

// The assignment rule: keep a buffer whose capacity lies in [length, 2 x length].
bool Reusable(uint32_t capacity, uint32_t length) noexcept
{
    // For length 5, capacities 5 to 10 are kept. For length 0 only capacity 0 is, so assigning an
    // empty text gives up a larger buffer.
    return capacity >= length && static_cast<uint64_t>(capacity) <= 2 * static_cast<uint64_t>(length);
}

void RaiseOffsetOutOfRange() { QV_RAISE(exception::OutOfRange2(NarrowString("String offset out of range"))); }

StringBase<wchar_t, char, char> ConvertWidth(const char* text, uint32_t length) { return AnsiToWide(text, length, ""); }

NarrowString ConvertWidth(const wchar_t* text, uint32_t length) { return WideToAnsi(text, length, ""); }

}  // namespace

template <class C, class O, class P>
StringBase<C, O, P>::StringBase()
    : StringBase(static_cast<const C*>(nullptr), 0u)
{
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(const StringBase& other)
    : StringBase(other.begin_, other.length())
{
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(StringBase&& other)
    : StringBase()
{
    // The source takes over the empty buffer built above, so it stays a usable string; that buffer
    // is an allocation, which is why a move can raise std::bad_alloc.
    swap(other);
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(const C* text)
    : StringBase(text, TextLength(text))
{
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(const C* text, uint32_t length)
{
    // text must hold length characters; embedded NULs are copied like the others. If Allocate
    // raises, nothing is owned yet.
    begin_ = Allocate<C>(length);
    Copy(begin_, text, length);
    end_ = begin_ + length;
    *end_ = C(0);
    // The capacity is exact, so a first append of one or more characters reallocates.
    capacityEnd_ = end_;
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(const C* first, const C* last)
    : StringBase(first, NumericCast<uint32_t>(last - first))
{
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(uint32_t count, C ch)
{
    begin_ = Allocate<C>(count);
    for (uint32_t i = 0; i < count; ++i)
        begin_[i] = ch;
    end_ = begin_ + count;
    *end_ = C(0);
    capacityEnd_ = end_;
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(const O* text)
    : StringBase(ConvertWidth(text, TextLength(text)))
{
}

template <class C, class O, class P>
StringBase<C, O, P>::StringBase(const OtherWidth& other)
    : StringBase(ConvertWidth(other.c_str(), other.length()))
{
}

template <class C, class O, class P>
StringBase<C, O, P>::~StringBase()
{
    CoTaskMemFree(begin_);
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::operator=(const StringBase& other)
{
    return assign(other);
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::operator=(StringBase&& other) noexcept
{
    // The old contents pass to other and live until it is changed or destroyed; nothing is
    // allocated or freed here.
    swap(other);
    return *this;
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::operator=(const C* text)
{
    return assign(text);
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::operator=(const OtherWidth& other)
{
    // Converted into a separate string first: a failure leaves this one unchanged, and assign can
    // then reuse the present buffer.
    const StringBase converted(ConvertWidth(other.c_str(), other.length()));
    return assign(converted.begin_, converted.length());
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::assign(const StringBase& other)
{
    if (other.begin_ == begin_)
        return *this;
    return assign(other.begin_, other.length());
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::assign(const C* text)
{
    return assign(text, TextLength(text));
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::assign(const C* text, uint32_t length)
{
    if (Reusable(capacity(), length)) {
        Copy(begin_, text, length);  // text may lie inside this buffer
        end_ = begin_ + length;
        *end_ = C(0);
        return *this;
    }
    C* fresh = Allocate<C>(length);
    // Copied before the old buffer is freed, because text may point into it.
    Copy(fresh, text, length);
    CoTaskMemFree(begin_);
    begin_ = fresh;
    end_ = begin_ + length;
    *end_ = C(0);
    capacityEnd_ = end_;
    return *this;
}

template <class C, class O, class P>
C* StringBase<C, O, P>::resizeForOverwrite(uint32_t length)
{
    // The former contents are not carried over to a new buffer; the caller must write all length
    // characters, and only the NUL is set here.
    if (!Reusable(capacity(), length)) {
        C* fresh = Allocate<C>(length);
        CoTaskMemFree(begin_);
        begin_ = fresh;
        capacityEnd_ = begin_ + length;
    }
    end_ = begin_ + length;
    *end_ = C(0);
    return begin_;
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::append(const C* text)
{
    return append(text, TextLength(text));
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::append(const C* text, uint32_t count)
{
    if (count == 0)
        return *this;
    const uint32_t oldLength = length();
    // SafeAdd catches a sum beyond u32; CheckLength then applies the lower limit of the character
    // type.
    const uint32_t newLength = SafeAdd(oldLength, count);
    CheckLength<C>(newLength);
    if (newLength > capacity()) {
        // Twice the new length, or exactly the new length when that cannot be had.
        const uint64_t doubled = 2 * static_cast<uint64_t>(newLength);
        uint32_t newCapacity = newLength;
        C* fresh = nullptr;
        // A full buffer of 5 characters that gains 3 asks for capacity 16. If the doubled size
        // exceeds the limit or cannot be allocated, exactly 8 is tried.
        if (doubled <= MaxLength<C>()) {
            newCapacity = static_cast<uint32_t>(doubled);
            fresh = TryAllocate<C>(newCapacity);
        }
        if (fresh == nullptr) {
            newCapacity = newLength;
            fresh = TryAllocate<C>(newCapacity);
        }
        if (fresh == nullptr)
            throw std::bad_alloc();
        Copy(fresh, begin_, oldLength);
        Copy(fresh + oldLength, text, count);  // text may lie in the old buffer: copy before freeing
        CoTaskMemFree(begin_);
        begin_ = fresh;
        capacityEnd_ = begin_ + newCapacity;
    } else {
        // Appending a string to itself works here too: the source is [0, oldLength), the target
        // starts at oldLength, and count was taken before the NUL is overwritten.
        Copy(begin_ + oldLength, text, count);
    }
    end_ = begin_ + newLength;
    *end_ = C(0);
    return *this;
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::append(uint32_t count, C ch)
{
    if (count == 0)
        return *this;
    if (count == 1) {
        // One character goes through a local array, saving the temporary string that a longer run
        // allocates.
        const C one[1] = {ch};
        return append(one, 1);
    }
    const StringBase run(count, ch);
    return append(run.begin_, count);
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::append(const StringBase& other)
{
    return append(other.begin_, other.length());
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::append(const StringBase& other, uint32_t pos, uint32_t count)
{
    const uint32_t otherLength = other.length();
    if (pos > otherLength)
        RaiseOffsetOutOfRange();
    // Subtracting keeps the clamp from wrapping: with otherLength 5 and pos 3, a count of 10
    // becomes 2.
    if (count > otherLength - pos)
        count = otherLength - pos;
    return append(other.begin_ + pos, count);
}

template <class C, class O, class P>
StringBase<C, O, P> StringBase<C, O, P>::Concat(const C* a, uint32_t na, const C* b, uint32_t nb)
{
    const uint32_t total = SafeAdd(na, nb);
    StringBase result;
    C* p = result.resizeForOverwrite(total);
    // A null a or b is accepted when its length is 0, since Copy then does nothing.
    Copy(p, a, na);
    Copy(p + na, b, nb);
    return result;
}

template <class C, class O, class P>
StringBase<C, O, P> StringBase<C, O, P>::substr(uint32_t pos, uint32_t count) const
{
    const uint32_t len = length();
    if (pos > len)
        RaiseOffsetOutOfRange();
    return StringBase(begin_ + pos, count < len - pos ? count : len - pos);
}

template <class C, class O, class P>
StringBase<C, O, P> StringBase<C, O, P>::substrClamped(uint32_t pos, uint32_t count) const
{
    const uint32_t len = length();
    // Unlike in substr, a pos beyond the end is not an error: length 5, pos 7, count 2 gives last
    // 9, cut to 5, and first 5, so the result is empty. A pos + count beyond u32 still raises,
    // except with npos, which means up to the end.
    uint32_t last = count == npos ? len : SafeAdd(pos, count);
    if (last > len)
        last = len;
    const uint32_t first = pos < len ? pos : len;
    return StringBase(begin_ + first, last > first ? last - first : 0);
}

template <class C, class O, class P>
StringBase<C, O, P>& StringBase<C, O, P>::erase(uint32_t pos, uint32_t count, bool shrink)
{
    const uint32_t len = length();
    if (pos > len)
        RaiseOffsetOutOfRange();
    if (count > len - pos)
        count = len - pos;
    // Closes the gap: in "abcdef", pos 2 and count 3 move the single "f" to index 2, and end_
    // steps back 3 to leave "abf".
    Copy(begin_ + pos, begin_ + pos + count, len - pos - count);
    end_ -= count;
    *end_ = C(0);
    if (shrink && !Reusable(capacity(), length())) {
        // Best effort: a string that cannot shrink keeps its larger buffer.
        C* fresh = TryAllocate<C>(length());
        if (fresh != nullptr) {
            const uint32_t newLength = length();
            Copy(fresh, begin_, newLength + 1);
            CoTaskMemFree(begin_);
            begin_ = fresh;
            end_ = capacityEnd_ = begin_ + newLength;
        }
    }
    return *this;
}

template <class C, class O, class P>
void StringBase<C, O, P>::clear() noexcept
{
    // The buffer and its capacity stay, ready for refilling by append.
    end_ = begin_;
    *end_ = C(0);
}

template <class C, class O, class P>
void StringBase<C, O, P>::reserve(uint32_t newCapacity)
{
    // A smaller request is ignored, so reserve never shrinks. A later assign may still drop the
    // reserved room by its reuse rule.
    if (newCapacity > capacity())
        Reallocate(newCapacity);
}

template <class C, class O, class P>
void StringBase<C, O, P>::Reallocate(uint32_t newCapacity)
{
    const uint32_t len = length();
    C* fresh = Allocate<C>(newCapacity);
    Copy(fresh, begin_, len + 1);
    CoTaskMemFree(begin_);
    begin_ = fresh;
    end_ = begin_ + len;
    capacityEnd_ = begin_ + newCapacity;
}

template <class C, class O, class P>
void StringBase<C, O, P>::swap(StringBase& other) noexcept
{
    C* p = begin_;
    begin_ = other.begin_;
    other.begin_ = p;
    p = end_;
    end_ = other.end_;
    other.end_ = p;
    p = capacityEnd_;
    capacityEnd_ = other.capacityEnd_;
    other.capacityEnd_ = p;
}

template <class C, class O, class P>
uint32_t StringBase<C, O, P>::find(C ch, uint32_t start) const noexcept
{
    const uint32_t len = length();
    for (uint32_t i = start; i < len; ++i) {
        if (begin_[i] == ch)
            return i;
    }
    return npos;
}

template <class C, class O, class P>
uint32_t StringBase<C, O, P>::find(const C* sub, uint32_t start) const noexcept
{
    const uint32_t len = length();
    size_t subLength = 0;
    while (sub != nullptr && sub[subLength] != C(0))
        ++subLength;
    // An empty sub is found at start, but only if start lies before the end.
    if (start >= len || subLength > len - start)
        return npos;
    for (uint32_t i = start; i + subLength <= len; ++i) {
        if (std::memcmp(begin_ + i, sub, subLength * sizeof(C)) == 0)
            return i;
    }
    return npos;
}

template <class C, class O, class P>
uint32_t StringBase<C, O, P>::find(const StringBase& sub, uint32_t start) const noexcept
{
    const uint32_t len = length();
    const uint32_t subLength = sub.length();
    if (start >= len || subLength > len - start)
        return npos;
    for (uint32_t i = start; i + subLength <= len; ++i) {
        if (std::memcmp(begin_ + i, sub.begin_, static_cast<size_t>(subLength) * sizeof(C)) == 0)
            return i;
    }
    return npos;
}

template <class C, class O, class P>
uint32_t StringBase<C, O, P>::rfind(const StringBase& sub, uint32_t start) const noexcept
{
    const uint32_t len = length();
    const uint32_t subLength = sub.length();
    if (subLength > len)
        return npos;
    // The last place where sub fits, lowered to start if that is smaller: length 5 and a sub of 2
    // begin at 3. An empty sub matches there at once.
    uint32_t i = len - subLength;
    if (start < i)
        i = start;
    for (;; --i) {
        if (std::memcmp(begin_ + i, sub.begin_, static_cast<size_t>(subLength) * sizeof(C)) == 0)
            return i;
        // Tested before the decrement, since i is unsigned and would wrap below 0.
        if (i == 0)
            return npos;
    }
}

template <class C, class O, class P>
uint32_t StringBase<C, O, P>::rfind(C ch, uint32_t start) const noexcept
{
    const uint32_t len = length();
    if (len == 0)
        return npos;
    uint32_t i = start < len - 1 ? start : len - 1;
    for (;; --i) {
        if (begin_[i] == ch)
            return i;
        if (i == 0)
            return npos;
    }
}

template <class C, class O, class P>
int StringBase<C, O, P>::compare(const StringBase& other) const noexcept
{
    return CompareTextNoCase(begin_, length(), other.begin_, other.length());
}

template <class C, class O, class P>
int StringBase<C, O, P>::compare(const C* text) const noexcept
{
    size_t n = 0;
    while (text != nullptr && text[n] != C(0))
        ++n;
    // A null text compares as empty: n is 0 and begin_ merely serves as a non-null pointer.
    return CompareTextNoCase(begin_, length(), text ? text : begin_, static_cast<uint32_t>(n));
}

namespace {

// Overloads pick the comparison by character type, so equals can stay one template.
inline bool EqualNoCase(const wchar_t* a, uint32_t na, const wchar_t* b, uint32_t nb) noexcept
{
    return EqualTextNoCase(a, na, b, nb);
}

inline bool EqualNoCase(const char* a, uint32_t na, const char* b, uint32_t nb) noexcept
{
    return CompareTextNoCase(a, na, b, nb) == 0;
}

}  // namespace

template <class C, class O, class P>
bool StringBase<C, O, P>::equals(const StringBase& other) const noexcept
{
    return EqualNoCase(begin_, length(), other.begin_, other.length());
}

template <class C, class O, class P>
bool StringBase<C, O, P>::equals(const C* text) const noexcept
{
    size_t n = 0;
    while (text != nullptr && text[n] != C(0))
        ++n;
    return EqualNoCase(begin_, length(), text ? text : begin_, static_cast<uint32_t>(n));
}

template <class C, class O, class P>
bool StringBase<C, O, P>::equalsExact(const StringBase& other) const noexcept
{
    const uint32_t len = length();
    // Lengths are compared first, so memcmp never reads past the shorter string.
    return len == other.length() && std::memcmp(begin_, other.begin_, static_cast<size_t>(len) * sizeof(C)) == 0;
}

// The member bodies are in this source file, so these two instantiations are what other files link
// against; another character type would need a line here and its own MaxLength and ConvertWidth.
template class StringBase<wchar_t, char, char>;
template class StringBase<char, wchar_t, wchar_t>;

}  // namespace vks
}  // namespace qv
