/*
 * Creates a registry key below a fixed prefix, writes values and subkeys into it, and deletes the
 * subtree at both ends of the object's life. The setters go through Key(), which opens the key
 * once and keeps the handle, so a delayed key appears with the first write.
 */
#include "tests/support/TestKey.h"

#include <stdexcept>

namespace skbrow_test {

namespace {

const std::wstring kPrefix = L"Software\\Quorvane\\";

void Check(LONG rc, const char* what)
{
    if (rc != ERROR_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(rc));
}

}  // namespace

TestKey::TestKey(HKEY root, const std::wstring& relative, REGSAM view, Creation creation)
    : key_(nullptr),
      root_(root),
      relative_(relative),
      view_(view)
{
    // Clears leftovers first, so values from an aborted run cannot leak into this test.
    Remove(root, relative, view);
    if (creation == Creation::now)
        Key();
}

TestKey::~TestKey()
{
    // Closed before the removal, as a deleted key lingers while a handle to it is open.
    if (key_ != nullptr)
        RegCloseKey(key_);
    Remove(root_, relative_, view_);
}

HKEY TestKey::Key()
{
    if (key_ == nullptr)
        Check(RegCreateKeyExW(root_, (kPrefix + relative_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr,
                              &key_, nullptr),
              "RegCreateKeyExW");
    return key_;
}

void TestKey::SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    Check(RegSetValueExW(Key(), name, 0, type, static_cast<const BYTE*>(data), size), "RegSetValueExW");
}

void TestKey::SetString(const wchar_t* name, const std::wstring& value, DWORD type)
{
    // The size is in bytes and includes the terminating null: "ab" takes 6.
    SetRaw(name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void TestKey::SetDWORD(const wchar_t* name, uint32_t value)
{
    DWORD v = value;
    SetRaw(name, REG_DWORD, &v, sizeof(v));
}

void TestKey::CreateSubKey(const std::wstring& name)
{
    HKEY sub = nullptr;
    Check(RegCreateKeyExW(Key(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, &sub, nullptr),
          "RegCreateKeyExW");
    RegCloseKey(sub);
}

void TestKey::Remove(HKEY root, const std::wstring& relative, REGSAM view)
{
    const std::wstring full = kPrefix + relative;
    // Splits off the last component: for "Common\Installer" the parent is
    // Software\Quorvane\Common, which stays, and only Installer goes. The parent is opened in the
    // chosen view because RegDeleteTreeW takes no view itself.
    const size_t cut = full.rfind(L'\\');
    HKEY parent = nullptr;
    // Without a parent there is nothing to remove.
    if (RegOpenKeyExW(root, full.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS | view, &parent) != ERROR_SUCCESS)
        return;
    RegDeleteTreeW(parent, full.substr(cut + 1).c_str());
    RegCloseKey(parent);
}

}  // namespace skbrow_test
