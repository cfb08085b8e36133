// Splits a text at every character of a delimiter set into (start, length) tokens. Keeping
// empty tokens, two adjacent delimiters give an empty token, a delimiter at either end an empty
// first or last token, and an empty text one empty token. Instantiated for StringBase<> and
// NarrowString.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {

template <class S>
class Tokenizer {
public:
    struct Token {
        uint32_t start;
        uint32_t length;
    };

    Tokenizer(const S& text, const S& delimiters, bool keepEmpty = true);
    virtual ~Tokenizer();

    // The next token from the current position; false when none is left.
    bool Next(Token& token);
    // Every token of the text from its start. innerEmpty, when given, receives the number of
    // empty tokens that are neither first nor last.
    std::vector<Token> Tokens(uint32_t* innerEmpty = nullptr);
    S Text(const Token& token) const { return text_.substr(token.start, token.length); }
    void Reset() noexcept;

private:
    bool IsDelimiter(typename S::value_type c) const noexcept;

    S text_;
    S delimiters_;
    uint32_t position_;
    uint32_t length_;
    bool keepEmpty_;
    bool done_;
};

extern template class Tokenizer<StringBase<>>;
extern template class Tokenizer<NarrowString>;

}  // namespace vks
}  // namespace qv
