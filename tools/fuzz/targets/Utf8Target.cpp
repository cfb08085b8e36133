// UTF-8 from the network: the count and the decoder agree, and what they accept the system's
// own converter decodes to the same characters.
#include <windows.h>

#include "tools/fuzz/FuzzTarget.h"
#include "qv/vks/Utf8ToWide.h"

namespace {

std::vector<fuzz::Bytes> Seeds()
{
    // The third seed holds the ends of the two-byte and three-byte ranges: U+0080, U+07FF, U+0800
    // and U+FFFF. The last has an overlong slash and a sequence cut after two bytes.
    return {fuzz::ToBytes("plain ascii"),
            fuzz::ToBytes("stra\xC3\x9F"
                          "e \xE2\x82\xAC \xEF\xBF\xBD"),
            fuzz::ToBytes("\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"), fuzz::ToBytes("\xF0\x9F\x98\x80"),
            fuzz::ToBytes("\xE0\x80\xAF cut \xE2\x82")};
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const char* first = reinterpret_cast<const char*>(data);
    const std::uint32_t count = qv::vks::Utf8CharacterCount(first, first + size);
    // The extra element keeps the buffer from being empty when the count is 0, and lets a decoder
    // that writes one character too many show up in written.
    std::vector<wchar_t> out(count + 1);
    const std::uint32_t written = qv::vks::Utf8ToWide(first, first + size, out.data(), out.data() + out.size());
    fuzz::Expect(written == count, "Utf8ToWide writes as many characters as Utf8CharacterCount counts");
    const qv::vks::StringBase<> text = qv::vks::Utf8ToWide(first, static_cast<std::uint32_t>(size));
    fuzz::Expect(text.length() == count && std::wmemcmp(text.c_str(), out.data(), count) == 0,
                 "the string form decodes the same");
    // MultiByteToWideChar treats a length of 0 as an error.
    if (size == 0)
        return;
    // Large enough, since UTF-8 never gives more UTF-16 units than it has bytes: four bytes give
    // at most two.
    std::vector<wchar_t> system(size + 1);
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, first, static_cast<int>(size), system.data(),
                                      static_cast<int>(system.size()));
    // With MB_ERR_INVALID_CHARS the result is 0 for malformed input, and then nothing is compared.
    if (n > 0)
        fuzz::Expect(static_cast<std::uint32_t>(n) == count && std::wmemcmp(system.data(), out.data(), count) == 0,
                     "the system's converter decodes the same characters");
}

const fuzz::FuzzRegistration registration("utf8", Seeds, Run);

}  // namespace
