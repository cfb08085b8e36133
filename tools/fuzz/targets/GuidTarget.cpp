// GUIDs: an accepted text form prints back as itself in upper case; the 16-byte wire form reads
// back byte for byte.
#include <cctype>
#include <cstring>

#include "tools/fuzz/FuzzTarget.h"
#include "qv/vks/Guid.h"

namespace {

// The first byte picks the form, T for text and W for wire. The lower-case text is there for the
// upper-case comparison in Run.
std::vector<fuzz::Bytes> Seeds()
{
    return {fuzz::ToBytes("T{6B29FC40-CA47-1067-B31D-00DD010662DA}"),
            fuzz::ToBytes("T{00000000-0000-0000-0000-000000000000}"),
            fuzz::ToBytes("T{6b29fc40-ca47-1067-b31d-00dd010662da}"),
            fuzz::ToBytes("W\x40\xFC\x29\x6B\x47\xCA\x67\x10\xB3\x1D\x00\xDD\x01\x06\x62\xDA")};
}

void Run(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    if (data[0] == 'W') {
        // The reader moves this cursor; body stays at the start for the comparisons below.
        const std::uint8_t* cursor = body;
        qv::vks::Guid guid;
        qv::vks::ReadWireGuid(cursor, body + length, guid);
        fuzz::Expect(cursor == body + 16 && length >= 16, "a wire GUID takes 16 bytes");
        std::uint8_t back[16];
        // Rebuilds the wire bytes by hand, low byte first: data1 of 0x6B29FC40 gives 40 FC 29 6B.
        // The two 16-bit fields follow the same way, and data4 is copied in its own order.
        for (int i = 0; i < 4; ++i)
            back[i] = static_cast<std::uint8_t>(guid.data1 >> (8 * i));
        back[4] = static_cast<std::uint8_t>(guid.data2);
        back[5] = static_cast<std::uint8_t>(guid.data2 >> 8);
        back[6] = static_cast<std::uint8_t>(guid.data3);
        back[7] = static_cast<std::uint8_t>(guid.data3 >> 8);
        std::memcpy(back + 8, guid.data4, 8);
        fuzz::Expect(std::memcmp(back, body, 16) == 0, "a wire GUID reads back byte for byte");
        return;
    }
    // Any first byte other than W leads here. Each body byte becomes one character, so values stay
    // within 0 to 255, the range toupper accepts.
    std::wstring wide;
    for (std::size_t i = 0; i < length; ++i)
        wide += static_cast<wchar_t>(body[i]);
    const qv::vks::Guid guid{qv::vks::StringBase<>(wide.c_str(), static_cast<std::uint32_t>(wide.size()))};
    const qv::vks::StringBase<> printed = guid.ToString();
    std::wstring upper = wide;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::toupper(c));
    // The lengths are compared first, which keeps wmemcmp inside both strings.
    fuzz::Expect(printed.length() == upper.size() && std::wmemcmp(printed.c_str(), upper.c_str(), upper.size()) == 0,
                 "an accepted GUID text prints back as itself in upper case");
}

const fuzz::FuzzRegistration registration("guid", Seeds, Run);

}  // namespace
