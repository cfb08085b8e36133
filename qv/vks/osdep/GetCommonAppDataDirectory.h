#pragma once

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {
namespace osdep {

// The product's folder for machine-wide data: the registry's "Common\Installer" value
// "QVPUBAPPDATADIR" as stored, else the common application-data folder joined with "Quorvane",
// else (with a release assertion) a folder below the temporary folder. Always answers a path.
StringBase<> GetCommonAppDataDirectory();

}  // namespace osdep
}  // namespace vks
}  // namespace qv
