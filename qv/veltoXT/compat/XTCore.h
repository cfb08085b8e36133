// The loaded XT core library and its interface, owned together: the interface is dropped before
// the library is unloaded.
#pragma once

#include "qv/veltoXT/compat/LoadXTCore.h"
#include "qv/veltoXT/compat/XTCoreLibrary.h"
#include "qv/vks/RefPtr.h"
#include "qv/vks/Status.h"
#include "qv/vks/osdep/SharedLibrary.h"

namespace qv {
namespace veltoXT {
namespace compat {

class XTCore {
public:
    XTCore() = default;
    ~XTCore() { Unload(); }
    XTCore(const XTCore&) = delete;
    XTCore& operator=(const XTCore&) = delete;

    // Loads the library (LoadXTCore); false with status set when it cannot be loaded.
    bool Load(qv::vks::Status& status) { return LoadXTCore(library_, xt_, status); }
    // The interface, or none when not loaded.
    const qv::vks::RefPtr<IVeltoXT4>& Interface() const noexcept { return xt_; }
    // Drops the interface, then unloads the library.
    void Unload()
    {
        xt_.reset();
        library_.Unload();
    }

private:
    qv::vks::osdep::SharedLibrary library_;
    qv::vks::RefPtr<IVeltoXT4> xt_;
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
