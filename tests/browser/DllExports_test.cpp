// skbrow.dll as a client loads it: undecorated exports found by name and called.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace {

// Frees the library when the test's scope ends, also when an ASSERT returns early. Function
// pointers taken from it are valid no longer than this object.
struct Library {
    HMODULE module = LoadLibraryW(L"skbrow.dll");
    ~Library()
    {
        if (module)
            FreeLibrary(module);
    }
};

TEST(DllExports, ExtraParameterFunctions)
{
    Library dll;
    ASSERT_NE(dll.module, nullptr) << "error " << GetLastError();
    using Append = bool (*)(const wchar_t*, std::uint32_t, wchar_t*);
    using Get = bool (*)(const wchar_t*, std::uint32_t*, const wchar_t*);
    auto append = reinterpret_cast<Append>(reinterpret_cast<void*>(GetProcAddress(dll.module, "AppendBrowseExtraInt")));
    auto get = reinterpret_cast<Get>(reinterpret_cast<void*>(GetProcAddress(dll.module, "GetBrowseExtraInt")));
    ASSERT_NE(append, nullptr);
    ASSERT_NE(get, nullptr);
    // The buffer must start as an empty string because each call adds to what it holds: first 0=3,
    // then a comma and y=2000.
    wchar_t buffer[32] = L"";
    EXPECT_TRUE(append(L"0", 3, buffer));
    EXPECT_TRUE(append(L"y", 2000, buffer));
    EXPECT_STREQ(buffer, L"0=3,y=2000");
    std::uint32_t value = 0;
    // Y finds the entry written as y, so names match without regard to case.
    EXPECT_TRUE(get(L"Y", &value, buffer));
    EXPECT_EQ(value, 2000u);
    // 99999999999 exceeds 4294967295, the largest 32-bit value, so the lookup fails; the preset 77
    // shows that a failed lookup leaves the caller's variable alone.
    value = 77;
    EXPECT_FALSE(get(L"x", &value, L"x=99999999999"));
    EXPECT_EQ(value, 77u);
}

TEST(DllExports, EverySevenExportsAndANullOutPointer)
{
    Library dll;
    ASSERT_NE(dll.module, nullptr) << "error " << GetLastError();
    for (const char* name :
         {"NewVeltoBrowser", "AppendBrowseExtraInt", "GetBrowseExtraInt", "ZRP_RegisterBrowserMachine",
          "ZRP_UnregisterBrowserMachine", "ZRP_GetBrowserMachines", "ZRP_IsRegisteredMachine"})
        EXPECT_NE(GetProcAddress(dll.module, name), nullptr) << name;
    using NewBrowser = bool (*)(void*, void*, void**);
    auto create = reinterpret_cast<NewBrowser>(reinterpret_cast<void*>(GetProcAddress(dll.module, "NewVeltoBrowser")));
    ASSERT_NE(create, nullptr);
    // With no place to store the browser, the call reports false.
    EXPECT_FALSE(create(nullptr, nullptr, nullptr));
}

}  // namespace
