// IP address text: parsing never reads past the text; an accepted IPv4 address is the one the
// socket library reads from the same text when that is plain dotted decimal.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "tools/fuzz/FuzzTarget.h"
#include "qv/vks/osdep/IPAddress.h"

namespace {

std::vector<fuzz::Bytes> Seeds()
{
    return {fuzz::ToBytes("127.0.0.1"), fuzz::ToBytes("10.1.2.3"),       fuzz::ToBytes("::1"),
            fuzz::ToBytes("fe80::1%3"), fuzz::ToBytes("::ffff:1.2.3.4"), fuzz::ToBytes("2001:db8:0:0:1:0:0:1"),
            fuzz::ToBytes("1.2.3"),     fuzz::ToBytes("255.255.255.255")};
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const qv::vks::NarrowString text(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size));
    qv::vks::osdep::IPAddress address;
    if (!address.parse(text) || address.family() != qv::vks::osdep::IPAddress::FamilyIPv4)
        return;
    const std::string s(reinterpret_cast<const char*>(data), size);
    if (s.find_first_not_of("0123456789.") != std::string::npos)
        return;
    in_addr system;
    if (InetPtonA(AF_INET, s.c_str(), &system) == 1)
        fuzz::Expect(std::memcmp(&system, address.bytes(), 4) == 0, "the socket library reads the same IPv4 address");
}

const fuzz::FuzzRegistration registration("ipaddress", Seeds, Run);

}  // namespace
