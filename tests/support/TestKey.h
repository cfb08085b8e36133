// Scratch registry keys for tests: created below HKEY_LOCAL_MACHINE "Software\Quorvane\" (or
// another root) in a chosen view, and removed with everything below them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace skbrow_test {

class TestKey {
public:
    // now: the key exists from construction; onFirstWrite: only once a value or subkey is set,
    // for tests that see what happens without the key.
    enum class Creation { now, onFirstWrite };

    // Creates root\"Software\Quorvane\" + relative in the given view (0, KEY_WOW64_32KEY or
    // KEY_WOW64_64KEY), first removing whatever an earlier run left there. Failures throw
    // std::runtime_error.
    TestKey(HKEY root, const std::wstring& relative, REGSAM view = 0, Creation creation = Creation::now);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size);
    void SetString(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ);
    void SetDWORD(const wchar_t* name, uint32_t value);
    void CreateSubKey(const std::wstring& name);

    // Removes root\"Software\Quorvane\" + relative and its subtree if present.
    static void Remove(HKEY root, const std::wstring& relative, REGSAM view = 0);

private:
    HKEY Key();  // creates the key on first use

    HKEY key_;
    HKEY root_;
    std::wstring relative_;
    REGSAM view_;
};

}  // namespace skbrow_test
