// Extra-parameter strings (UTF-16LE: a name, a NUL, the string): lookups never read past the
// string, and a pair appended to it is found again with its value.
#include <cwchar>

#include "tools/fuzz/FuzzTarget.h"
#include "browser/BrowseExtra.h"

namespace {

std::vector<fuzz::Bytes> Seeds()
{
    std::vector<fuzz::Bytes> seeds;
    for (const wchar_t* s : {L"y\0"
                             L"0=3,y=2000",
                             L"0\0"
                             L"0=3",
                             L"Q\0"
                             L"a=,q= -12,b",
                             L"x\0"
                             L"x=99999999999",
                             L"z\0"
                             L"=,=,z"}) {
        std::wstring w(s, std::wcslen(s) + 1 + std::wcslen(s + std::wcslen(s) + 1));
        seeds.push_back(fuzz::WideToBytes(w));
    }
    return seeds;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    std::wstring all;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        all += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    const std::size_t cut = all.find(L'\0');
    const std::wstring name = all.substr(0, cut);
    const std::wstring extra = cut == std::wstring::npos ? std::wstring() : all.substr(cut + 1);
    const std::wstring extraText(extra.c_str());  // up to its first NUL, as a client passes it
    std::uint32_t value = 0;
    skbrow::GetBrowseExtraInt(name.c_str(), &value, extraText.c_str());

    // Appending: room for the text, ",", the name, "=", ten digits and the NUL.
    const std::wstring nameText(name.c_str());
    if (nameText.empty() || nameText.find_first_of(L"=,") != std::wstring::npos)
        return;
    std::wstring buffer(extraText.size() + nameText.size() + 16, L'\0');
    buffer.replace(0, extraText.size(), extraText);
    const std::uint32_t appended = static_cast<std::uint32_t>(size * 2654435761u);
    fuzz::Expect(skbrow::AppendBrowseExtraInt(nameText.c_str(), appended, &buffer[0]), "appending a pair succeeds");
    // The first pair of the name wins, so look the value up in a string of that pair alone.
    std::wstring alone(nameText.size() + 16, L'\0');
    skbrow::AppendBrowseExtraInt(nameText.c_str(), appended, &alone[0]);
    std::uint32_t found = 0;
    fuzz::Expect(skbrow::GetBrowseExtraInt(nameText.c_str(), &found, alone.c_str()) && found == appended,
                 "an appended pair is found with its value");
}

const fuzz::FuzzRegistration registration("browseextra", Seeds, Run);

}  // namespace
