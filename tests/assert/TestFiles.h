/*
 * Gives tests a scratch folder that cleans up after itself, and reads or writes a whole file in
 * one call. A ScratchFolder first deletes what an earlier run left under the same name, so a test
 * starts from an empty folder. The file helpers raise no error: a file that cannot be opened reads
 * as empty, and a write to it is dropped.
 */
#pragma once
// Scratch folders and whole-file reads for the tests of this folder.
#include <windows.h>

#include <cstdio>
#include <string>

namespace testfiles {

// Deletes a folder and everything below it.
inline void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // Following these two entries would recurse into the same folder without end or climb
            // into its parent.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        // The search handle keeps the folder in use, so it is closed before the folder is removed.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// A fresh folder below the temporary folder, removed with its content at the end of the scope.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"skbrow-" + name;
        RemoveTree(path_);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_); }
    // Two copies would both delete the same tree, the first while the other still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const wchar_t* name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// True for folders as well as files.
inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadAll(const std::wstring& path)
{
    std::string content;
    // Binary mode keeps line ends as stored, so sizes and offsets match the bytes on disk.
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr)
        return content;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, n);
    std::fclose(f);
    return content;
}

inline void WriteAll(const std::wstring& path, const std::string& content)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr)
        return;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

}  // namespace testfiles
