// Parses, classifies, compares and converts IPv4 and IPv6 addresses. The state is sixteen address
// bytes in network order, a scope id and a family; an IPv4 address fills the first four bytes and
// the others stay zero. Both parse() overloads end in ParseIPv4 or ParseIPv6 and leave the object
// cleared on failure. The any, loopback and broadcast tests go through EmbeddedIPv4(), so an
// IPv4-mapped IPv6 address is classified like the IPv4 address inside it.
#define QV_SOURCE "qv\\vks\\osdep\\IPAddress"
#include "qv/vks/osdep/IPAddress.h"

#include "qv/vks/StringToInteger.h"
#include "qv/vks/Tokenizer.h"
#include "qv/vks/exception/Exception.h"
#include "qv/vks/exception/Raise.h"

#include <cstring>
#include <vector>

namespace qv {
namespace vks {
namespace osdep {

namespace {

typedef Tokenizer<NarrowString> NarrowTokenizer;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only digits: the strict conversion alone would also take a sign ("-1" as 255) or "0x".
template <class Pred>
bool AllOf(const NarrowString& text, Pred pred)
{
    // Without this an empty part, as in "1..2.3" or after a bare "%", would count as all digits
    // and reach the conversion.
    if (text.empty())
        return false;
    for (uint32_t i = 0; i < text.length(); ++i) {
        if (!pred(text[i]))
            return false;
    }
    return true;
}

// a.b.c.d into four bytes, most significant first.
bool ParseDotted(const NarrowString& text, uint8_t out[4])
{
    NarrowTokenizer tokenizer(text, NarrowString("."));
    const std::vector<NarrowTokenizer::Token> tokens = tokenizer.Tokens();
    if (tokens.size() != 4)
        return false;
    // Collected locally, so out is untouched when a later part is refused.
    uint8_t bytes[4];
    for (size_t i = 0; i < 4; ++i) {
        const NarrowString part = tokenizer.Text(tokens[i]);
        if (!AllOf(part, IsDecimalDigit))
            return false;
        bytes[i] = StringToInteger<uint8_t>(part, 10, true);
    }
    std::memcpy(out, bytes, 4);
    return true;
}

const uint8_t kZero[16] = {};

}  // namespace

IPAddress::IPAddress() noexcept { clear(); }

IPAddress::IPAddress(const void* bytes, std::size_t length, uint8_t family)
{
    // Clearing first keeps the twelve bytes after an IPv4 address zero, which operator== relies
    // on.
    clear();
    if (!bytes || !((family == FamilyIPv4 && length == 4) || (family == FamilyIPv6 && length == 16)))
        QV_RAISE(exception::InvalidArgument());
    std::memcpy(address_, bytes, length);
    family_ = family;
}

void IPAddress::clear() noexcept
{
    std::memset(address_, 0, sizeof address_);
    scopeId_ = 0;
    family_ = FamilyNone;
}

bool IPAddress::parse(const StringBase<>& text)
{
    clear();
    // Covers the conversion to narrow text; the overload called here catches its own exceptions.
    try {
        return parse(NarrowString(text));
    } catch (const exception::Exception&) {
        clear();
        return false;
    }
}

bool IPAddress::parse(const NarrowString& text)
{
    clear();
    // Empty text is a success that leaves the address with FamilyNone.
    if (text.empty())
        return true;
    // An exception from converting a number counts as unparsable text, so callers see false.
    try {
        if (text.find(':') != NarrowString::npos) {
            if (ParseIPv6(text))
                return true;
            clear();
        }
        if (text.find('.') != NarrowString::npos && ParseIPv4(text))
            return true;
    } catch (const exception::Exception&) {
    }
    clear();
    return false;
}

bool IPAddress::ParseIPv4(const NarrowString& text)
{
    uint8_t bytes[4];
    if (!ParseDotted(text, bytes))
        return false;
    SetIPv4(bytes);
    return true;
}

bool IPAddress::ParseIPv6(const NarrowString& text)
{
    NarrowString body = text;
    uint32_t scopeId = 0;
    // The scope is cut off before the colons are split: "fe80::1%12" gives scope id 12 and the
    // body "fe80::1".
    const uint32_t percent = text.find('%');
    if (percent != NarrowString::npos) {
        const NarrowString scope = text.substr(percent + 1);
        if (!AllOf(scope, IsDecimalDigit))
            return false;
        scopeId = StringToInteger<uint32_t>(scope, 10, true);
        body = text.substr(0, percent);
    }

    NarrowTokenizer tokenizer(body, NarrowString(":"));
    uint32_t innerEmpty = 0;
    const std::vector<NarrowTokenizer::Token> tokens = tokenizer.Tokens(&innerEmpty);
    // "::" alone already splits into three empty tokens, and a second inner gap would make the
    // lengths ambiguous.
    if (tokens.size() < 3 || tokens.size() > 8 || innerEmpty > 1)
        return false;

    // Bytes each token stands for; the inner empty token takes whatever the others leave.
    uint8_t parts[8][4];
    uint32_t sizes[8];
    // The token count serves as "no gap", since no index can equal it.
    size_t gap = tokens.size();
    uint32_t known = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const NarrowString token = tokenizer.Text(tokens[i]);
        sizes[i] = 0;
        if (token.empty()) {
            // Empty tokens at either end come from a leading or trailing "::" and stand for no
            // bytes; only the inner one is the gap.
            if (i != 0 && i + 1 != tokens.size())
                gap = i;
        } else if (token.length() <= 4) {
            if (!AllOf(token, IsHexDigit))
                return false;
            const uint16_t group = StringToInteger<uint16_t>(token, 16, true);
            parts[i][0] = static_cast<uint8_t>(group >> 8);
            parts[i][1] = static_cast<uint8_t>(group);
            sizes[i] = 2;
        } else {
            if (!ParseDotted(token, parts[i]))
                return false;
            sizes[i] = 4;
        }
        known += sizes[i];
    }
    // Without a gap the tokens must fill exactly 16 bytes. The upper limit also keeps the
    // subtraction below from wrapping and the copies inside address.
    if (known > 16 || (gap == tokens.size() && known != 16))
        return false;
    if (gap != tokens.size())
        sizes[gap] = 16 - known;

    uint8_t address[16];
    uint32_t at = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i == gap)
            std::memset(address + at, 0, sizes[i]);
        else
            std::memcpy(address + at, parts[i], sizes[i]);
        at += sizes[i];
    }
    // Members are written only here, after every check has passed.
    std::memcpy(address_, address, 16);
    scopeId_ = scopeId;
    family_ = FamilyIPv6;
    return true;
}

uint32_t IPAddress::toIPv4() const
{
    if (family_ != FamilyIPv4)
        QV_RAISE(exception::InvalidOperation());
    uint32_t value;
    std::memcpy(&value, address_, 4);
    return value;
}

bool IPAddress::isV4Mapped() const noexcept
{
    // The mapped form is ten zero bytes, two 0xFF bytes and then the IPv4 address.
    return family_ == FamilyIPv6 && std::memcmp(address_, kZero, 10) == 0 && address_[10] == 0xFF &&
           address_[11] == 0xFF;
}

const uint8_t* IPAddress::EmbeddedIPv4() const noexcept
{
    if (family_ == FamilyIPv4)
        return address_;
    return isV4Mapped() ? address_ + 12 : nullptr;
}

bool IPAddress::isAny() const noexcept
{
    if (const uint8_t* v4 = EmbeddedIPv4())
        return std::memcmp(v4, kZero, 4) == 0;
    return family_ == FamilyIPv6 && std::memcmp(address_, kZero, 16) == 0;
}

bool IPAddress::isLoopback() const noexcept
{
    if (const uint8_t* v4 = EmbeddedIPv4())
        return v4[0] == 127;
    return family_ == FamilyIPv6 && std::memcmp(address_, kZero, 15) == 0 && address_[15] == 1;
}

bool IPAddress::isBroadcast() const noexcept
{
    if (const uint8_t* v4 = EmbeddedIPv4())
        return v4[0] == 0xFF && v4[1] == 0xFF && v4[2] == 0xFF && v4[3] == 0xFF;
    // IPv6 has no broadcast; the link-local all-nodes group ff02::1 takes its place.
    return family_ == FamilyIPv6 && address_[0] == 0xFF && address_[1] == 0x02 &&
           std::memcmp(address_ + 2, kZero, 13) == 0 && address_[15] == 1;
}

bool IPAddress::normaliseToIPv4() noexcept
{
    if (family_ == FamilyIPv4)
        return true;
    if (family_ != FamilyIPv6)
        return false;
    uint8_t v4[4];
    if (isV4Mapped()) {
        // The embedded address as it is: ::ffff:127.0.0.5 stays 127.0.0.5.
        std::memcpy(v4, address_ + 12, 4);
    } else if (isAny()) {
        std::memset(v4, 0, 4);
    } else if (isLoopback()) {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(v4, loopback, 4);
    } else if (isBroadcast()) {
        std::memset(v4, 0xFF, 4);
    } else {
        return false;
    }
    // This also drops the scope id; an address with no IPv4 counterpart has returned above
    // unchanged.
    SetIPv4(v4);
    return true;
}

void IPAddress::SetIPv4(const uint8_t bytes[4]) noexcept
{
    // The copy lets bytes point into address_ itself, which clear() zeroes.
    uint8_t copy[4];
    std::memcpy(copy, bytes, 4);
    clear();
    std::memcpy(address_, copy, 4);
    family_ = FamilyIPv4;
}

bool IPAddress::operator==(const IPAddress& other) const noexcept
{
    // All 16 bytes can be compared for either family because unused ones are zero. A mapped
    // address differs from its IPv4 form until normaliseToIPv4() is applied.
    return family_ == other.family_ && scopeId_ == other.scopeId_ && std::memcmp(address_, other.address_, 16) == 0;
}

}  // namespace osdep
}  // namespace vks
}  // namespace qv
