// Which of the two protocols the compatibility layer may use, from the section "velto" of
// "velto.ini" and, for the services of the module "ZRP", the registry. Both are on unless
// disabled; disabling both is refused and leaves the legacy protocol on.
#pragma once

namespace qv {
namespace veltoXT {
namespace compat {

// serviceName may be null: only the global keys apply then. Never raises for a missing file, key
// or registry value.
void GetEnabledProtocols(const wchar_t* serviceName, bool& legacyEnabled, bool& xtEnabled);

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
