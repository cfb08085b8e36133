// The registry value "installDir" of HKLM "Software\Quorvane\VeltoXT" pointed at a folder for the
// lifetime of the object, so that the product loads qvvxtcor.dll from there; the value that was
// there before (or its absence) comes back at destruction.
#pragma once

#include <string>

namespace soak {

class XTInstallDir {
public:
    // Throws std::runtime_error when the key cannot be opened or the value not written.
    explicit XTInstallDir(const std::wstring& folder);
    ~XTInstallDir();
    XTInstallDir(const XTInstallDir&) = delete;
    XTInstallDir& operator=(const XTInstallDir&) = delete;

private:
    bool hadPrevious_ = false;
    unsigned long previousType_ = 0;
    std::wstring previous_;  // the previous value's bytes, as UTF-16 units
};

}  // namespace soak
