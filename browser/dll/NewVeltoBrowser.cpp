// The export that creates a browser. No exception leaves it.
#define SKBROW_NO_EXPORT_DECLARATIONS
#define QV_SOURCE "browser\\NewVeltoBrowser"

#include <exception>

#include "browser/VeltoBrowserObject.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

extern "C" bool NewVeltoBrowser(IUnknown* owner, IUnknown* callback, IVeltoBrowser** out)
{
    // Tested before anything is created, because success writes through out. On a later failure
    // *out is left as it was, so a caller should preset it.
    if (out == nullptr)
        return false;
    // Declared outside the try so that the handler can see it: it is still null when new or the
    // constructor threw, and then there is nothing to release.
    skbrow::VeltoBrowser* browser = nullptr;
    try {
        browser = new skbrow::VeltoBrowser(owner);
        if (!browser->Initialise(callback)) {
            browser->Release();
            return false;
        }
        *out = static_cast<IVeltoBrowserEx3*>(browser);
        return true;
    } catch (const std::exception& e) {
        if (browser != nullptr)
            browser->Release();
        qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__);
        return false;
    }
}
