/*
 * Walks a private copy of a text and yields tokens as offsets into it. Next moves a cursor past
 * one delimiter per token, and a separate flag records that the end was reached. Tokens rewinds,
 * drains Next and so leaves the cursor exhausted until Reset.
 */
#include "qv/vks/Tokenizer.h"

namespace qv {
namespace vks {

template <class S>
Tokenizer<S>::Tokenizer(const S& text, const S& delimiters, bool keepEmpty)
    : text_(text),
      delimiters_(delimiters),
      position_(0),
      length_(text.length()),
      keepEmpty_(keepEmpty),
      done_(false)
{
}

template <class S>
Tokenizer<S>::~Tokenizer() = default;

template <class S>
void Tokenizer<S>::Reset() noexcept
{
    position_ = 0;
    done_ = false;
}

template <class S>
bool Tokenizer<S>::IsDelimiter(typename S::value_type c) const noexcept
{
    return delimiters_.find(c) != S::npos;
}

template <class S>
bool Tokenizer<S>::Next(Token& token)
{
    while (!done_) {
        uint32_t end = position_;
        while (end < length_ && !IsDelimiter(text_[end]))
            ++end;
        const Token found = {position_, end - position_};
        // The flag is needed because a trailing delimiter leaves the cursor at the length with one
        // empty token still due: "a," gives (0,1), then (2,0).
        if (end == length_)
            done_ = true;
        else
            position_ = end + 1;
        if (found.length != 0 || keepEmpty_) {
            token = found;
            return true;
        }
    }
    return false;
}

template <class S>
std::vector<typename Tokenizer<S>::Token> Tokenizer<S>::Tokens(uint32_t* innerEmpty)
{
    Reset();
    std::vector<Token> tokens;
    Token token;
    while (Next(token))
        tokens.push_back(token);
    if (innerEmpty != nullptr) {
        uint32_t count = 0;
        // Writing i + 1 < size avoids unsigned underflow for an empty list. "a,,b" counts 1.
        for (size_t i = 1; i + 1 < tokens.size(); ++i) {
            if (tokens[i].length == 0)
                ++count;
        }
        *innerEmpty = count;
    }
    return tokens;
}

template class Tokenizer<StringBase<>>;
template class Tokenizer<NarrowString>;

}  // namespace vks
}  // namespace qv
