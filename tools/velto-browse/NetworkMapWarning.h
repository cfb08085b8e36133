// A warning on standard error when VELTO_NETWORK_MAP is unset or names no readable file: the
// libraries then find no machine, and the root lists nothing without failing.
#pragma once

void WarnAboutNetworkMap();
