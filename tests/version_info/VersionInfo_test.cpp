// Every DLL and program of the build carries a VERSIONINFO with the project's version, its own
// file name and a description, read back the way Windows Explorer reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The files that CMake gave a version resource, from SKBROW_VERSIONED_FILES ("a.dll,b.exe").
std::vector<std::wstring> VersionedFiles()
{
    std::vector<std::wstring> files;
    const char* list = std::getenv("SKBROW_VERSIONED_FILES");
    std::string text = list ? list : "";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            files.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(start),
                               text.begin() + static_cast<std::ptrdiff_t>(end));
        start = end + 1;
    }
    return files;
}

// The folder of this program: every DLL and program of the build lands there.
std::wstring BinDir()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

std::wstring StringValue(const std::vector<BYTE>& block, const wchar_t* name)
{
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr || length == 0)
        return std::wstring(L"<missing>");
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(VersionInfo, EveryVersionedFileCarriesTheProjectVersion)
{
    const std::vector<std::wstring> files = VersionedFiles();
    // skbrow.dll, SKSOCK.dll and the programs at the least.
    ASSERT_GE(files.size(), 4u);
    for (const std::wstring& file : files) {
        SCOPED_TRACE(Narrow(file));
        const std::wstring path = BinDir() + file;
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
        std::vector<BYTE> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(SKBROW_VERSION_MINOR, SKBROW_VERSION_MAJOR)));
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, SKBROW_VERSION_PATCH)));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        // An entry is the file's path below bin/; the resource names the file alone.
        const std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
        const bool dll = name.size() > 4 && name.compare(name.size() - 4, 4, L".dll") == 0;
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(dll ? VFT_DLL : VFT_APP));

        EXPECT_EQ(Narrow(StringValue(block, L"OriginalFilename")), Narrow(name));
        EXPECT_EQ(Narrow(StringValue(block, L"FileVersion")), Narrow(SKBROW_VERSION_TEXT));
        EXPECT_EQ(Narrow(StringValue(block, L"ProductVersion")), Narrow(SKBROW_VERSION_TEXT));
        EXPECT_EQ(Narrow(StringValue(block, L"ProductName")), "skbrow");
        const std::wstring description = StringValue(block, L"FileDescription");
        EXPECT_NE(description, L"<missing>");
        EXPECT_FALSE(description.empty());
    }
}

}  // namespace
