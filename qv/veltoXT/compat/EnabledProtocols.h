// The protocols the compatibility layer may use, decided once when the manager is made.
#pragma once

namespace qv {
namespace veltoXT {
namespace compat {

struct EnabledProtocols {
    bool legacy = true;
    bool xt = false;

    // From the settings (GetEnabledProtocols, for no particular service).
    static EnabledProtocols FromSettings();
    // The fallback when XT was chosen but its library cannot be loaded.
    static EnabledProtocols LegacyOnly() noexcept { return EnabledProtocols(); }
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
