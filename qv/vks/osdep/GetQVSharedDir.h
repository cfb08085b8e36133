#pragma once

#include "qv/vks/StringBase.h"

namespace qv {
namespace vks {
namespace osdep {

// The product's shared installation folder: the registry's "Common\Installer" value
// "QVSHAREDDIR64", else its "QVDIR64" joined with "Shared", else the folder for installed
// programs joined with "Quorvane\Shared". Raises NotFound2 only when that folder is unknown too.
StringBase<> GetQVSharedDir();

}  // namespace osdep
}  // namespace vks
}  // namespace qv
