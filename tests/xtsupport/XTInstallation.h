// The XT core library installed for a test as an installation places it: a copy in the folder
// named by the registry value "installDir" of HKLM "Software\Quorvane\VeltoXT", or, without that
// value, in the shared folder's "Velto XT". The product's real load path then finds it.
#pragma once

#include <string>

namespace xt_test {

// The folder of the running program, without a final backslash.
std::wstring ProgramDirectory();
// The shared folder's "Velto XT", as the product resolves it.
std::wstring SharedXTDirectory();

// Writes (or, with an empty folder, removes) the registry value "installDir".
void SetInstallDir(const std::wstring& folder);

class XTInstallation {
public:
    enum class Place { SharedDirectory, RegistryDirectory };

    // Copies the file library (a qvvxtcor.dll) into the place; RegistryDirectory also names
    // folder in "installDir". The shared place removes "installDir", so that it is the one used.
    XTInstallation(const std::wstring& library, Place place, const std::wstring& folder = std::wstring());
    // Removes the copy (when it is no longer loaded) and the registry value.
    ~XTInstallation();
    XTInstallation(const XTInstallation&) = delete;
    XTInstallation& operator=(const XTInstallation&) = delete;

    const std::wstring& Directory() const { return directory_; }
    // The installed file's path.
    std::wstring File() const { return directory_ + L"\\qvvxtcor.dll"; }
    bool Installed() const { return installed_; }

private:
    std::wstring directory_;
    bool installed_ = false;
};

// The path of the loaded module named "qvvxtcor.dll", empty when none is loaded.
std::wstring LoadedXTCorePath();
// The same, once the library is gone or 10 s have passed: the library's threads hold it until
// they end, a moment after the last manager let it go, and nothing signals the unload.
std::wstring LoadedXTCorePathAfterUnload();

}  // namespace xt_test
