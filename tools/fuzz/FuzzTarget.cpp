/*
 * Collects targets into one name-sorted list as FuzzRegistration objects are constructed, and
 * turns a failed check into an exception that the runner can tell from a refusal.
 */
#include "FuzzTarget.h"

#include <algorithm>
#include <cstring>

namespace fuzz {

void Expect(bool ok, const char* what)
{
    if (!ok)
        throw FuzzMismatch(what);
}

std::vector<FuzzTarget>& FuzzTargets()
{
    // Built on the first call, so registrations in other files work whatever the order of static
    // initialisation.
    static std::vector<FuzzTarget> targets;
    return targets;
}

FuzzRegistration::FuzzRegistration(const char* name, std::vector<Bytes> (*seeds)(),
                                   void (*run)(const std::uint8_t*, std::size_t))
{
    std::vector<FuzzTarget>& targets = FuzzTargets();
    targets.push_back(FuzzTarget{name, seeds, run});
    std::sort(targets.begin(), targets.end(),
              [](const FuzzTarget& a, const FuzzTarget& b) { return std::strcmp(a.name, b.name) < 0; });
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes WideToBytes(const std::wstring& text)
{
    Bytes out;
    for (wchar_t c : text) {
        // Low byte first: L'A' (0x0041) becomes 41 00.
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
    return out;
}

}  // namespace fuzz
