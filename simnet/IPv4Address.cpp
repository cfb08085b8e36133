#include "simnet/IPv4Address.h"

#include <cstring>
#include <stdexcept>

namespace simnet {

std::uint32_t ParseIPv4Address(const std::string& text)
{
    auto fail = [&](const char* why) -> std::invalid_argument {
        return std::invalid_argument("bad address '" + text + "': " + why);
    };
    std::uint8_t bytes[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = i < 3 ? text.find('.', pos) : text.size();
        if (end == std::string::npos)
            throw fail("write it as A.B.C.D");
        const std::string part = text.substr(pos, end - pos);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            throw fail("write it as A.B.C.D, four decimal numbers 0-255");
        if (part.size() > 1 && part[0] == '0')
            throw fail("a number with a leading zero");
        const int value = std::stoi(part);
        if (value > 255)
            throw fail("a number above 255");
        bytes[i] = static_cast<std::uint8_t>(value);
        pos = end + 1;
    }
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0)
        throw fail("the unspecified address reaches no machine; name the address clients connect to");
    if (bytes[0] >= 224)
        throw fail("not a unicast address");
    std::uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

std::string IPv4AddressText(std::uint32_t address)
{
    std::uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

}  // namespace simnet
