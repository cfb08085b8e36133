#pragma once
// An IPv4 or IPv6 address in network byte order, with its IPv6 scope (zone) number.
#include "qv/vks/StringBase.h"

#include <cstddef>
#include <cstdint>

namespace qv {
namespace vks {
namespace osdep {

class IPAddress {
public:
    enum Family : uint8_t {
        FamilyNone = 0,
        FamilyIPv4 = 1,
        FamilyIPv6 = 2,
    };

    // All zero, family none.
    IPAddress() noexcept;
    // IPv4 takes exactly 4 bytes, IPv6 exactly 16; anything else raises InvalidArgument.
    IPAddress(const void* bytes, std::size_t length, uint8_t family);

    void clear() noexcept;

    // Clears the address, then reads dotted IPv4 or IPv6 text ("fe80::1%3"). Answers whether a
    // family was set, except that the empty text answers true and leaves family none. Never
    // raises for bad text. The wide form goes through the ANSI code page first.
    bool parse(const NarrowString& text);
    bool parse(const StringBase<>& text);

    // The four address bytes as stored (network order); InvalidOperation unless IPv4.
    uint32_t toIPv4() const;

    bool isAny() const noexcept;
    bool isLoopback() const noexcept;
    bool isBroadcast() const noexcept;
    // ::ffff:a.b.c.d
    bool isV4Mapped() const noexcept;
    // Makes an IPv6 any, loopback, all-nodes or IPv4-mapped address the IPv4 address it stands
    // for; true when the address is IPv4 afterwards. Other IPv6 addresses stay and answer false.
    bool normaliseToIPv4() noexcept;

    uint8_t family() const noexcept { return family_; }
    uint32_t scopeId() const noexcept { return scopeId_; }
    const uint8_t* bytes() const noexcept { return address_; }

    bool operator==(const IPAddress& other) const noexcept;
    bool operator!=(const IPAddress& other) const noexcept { return !(*this == other); }

private:
    bool ParseIPv4(const NarrowString& text);
    bool ParseIPv6(const NarrowString& text);
    // The IPv4 address an address stands for when it is one (IPv4, or IPv6 IPv4-mapped).
    const uint8_t* EmbeddedIPv4() const noexcept;
    void SetIPv4(const uint8_t bytes[4]) noexcept;

    uint8_t address_[16];
    uint32_t scopeId_;
    uint8_t family_;
};

}  // namespace osdep
}  // namespace vks
}  // namespace qv
