// The support library's wire string (u32 byte count, UTF-8): a failed read leaves cursor and
// target as they were; a read string takes exactly its counted bytes.
#include <cstring>

#include "tools/fuzz/FuzzTarget.h"
#include "qv/vks/ReadCountedUtf8String.h"

namespace {

std::vector<fuzz::Bytes> Seeds()
{
    std::vector<fuzz::Bytes> seeds;
    for (const std::string& s : {std::string(), std::string("name"),
                                 std::string("stra\xC3\x9F"
                                             "e"),
                                 std::string(300, 'a')}) {
        fuzz::Bytes b(4);
        const std::uint32_t n = static_cast<std::uint32_t>(s.size());
        std::memcpy(b.data(), &n, 4);
        b.insert(b.end(), s.begin(), s.end());
        seeds.push_back(b);
    }
    return seeds;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* cursor = data;
    qv::vks::StringBase<> target(L"before");
    try {
        qv::vks::ReadCountedUtf8String(cursor, data + size, target);
    } catch (...) {
        fuzz::Expect(cursor == data && target == qv::vks::StringBase<>(L"before"),
                     "a failed read leaves cursor and target unchanged");
        throw;
    }
    std::uint32_t n = 0;
    std::memcpy(&n, data, 4);
    fuzz::Expect(cursor == data + 4 + n, "a read string takes its counted bytes");
}

const fuzz::FuzzRegistration registration("vkswirestring", Seeds, Run);

}  // namespace
