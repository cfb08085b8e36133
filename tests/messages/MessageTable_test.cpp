// A client's view of skbrow.dll's message table: the DLL loaded by its name, FormatMessage asked
// for each code of the list.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "browser/VeltoBrowser.h"

namespace {

struct ResultCode {
    std::uint32_t code;
    std::uint32_t constant;  // the header's constant for an own code; the code itself otherwise
    const char* name;
    bool own;
    const wchar_t* text;
};

const ResultCode kCodes[] = {
#include "ResultCodeTable.inc"
};

class Module {
public:
    explicit Module(const wchar_t* name)
        : module_(LoadLibraryW(name))
    {
    }
    ~Module()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    HMODULE Get() const { return module_; }

private:
    HMODULE module_;
};

// The module's text of code, without the line end the message compiler appends; empty when the
// module has none.
std::wstring ModuleText(HMODULE module, std::uint32_t code)
{
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0)
        return std::wstring();
    std::wstring text(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text;
}

TEST(MessageTable, EveryOwnCodeHasItsTextAndNoWindowsCodeIsShadowed)
{
    const Module skbrow(L"skbrow.dll");
    ASSERT_NE(skbrow.Get(), nullptr) << "LoadLibrary failed: " << GetLastError();
    int own = 0;
    for (const ResultCode& c : kCodes) {
        SCOPED_TRACE(c.name);
        if (c.own) {
            ++own;
            EXPECT_EQ(ModuleText(skbrow.Get(), c.code), c.text);
        } else {
            EXPECT_EQ(ModuleText(skbrow.Get(), c.code), L"");
        }
    }
    EXPECT_GT(own, 0);
}

TEST(MessageTable, HeaderConstantsEqualTheList)
{
    for (const ResultCode& c : kCodes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.constant, c.code);
        if (c.own) {
            EXPECT_EQ(std::string(c.name, 8), "VELTO_E_");
        }
    }
    // The constants are HRESULTs that FAILED recognises.
    EXPECT_TRUE(FAILED(VELTO_E_NOT_FOUND));
    EXPECT_EQ(static_cast<std::uint32_t>(VELTO_E_NOT_FOUND), 0x8ABC700Au);
}

}  // namespace
