// One service of a machine, as the protocol libraries list them (the element of a service
// query's list). The layout is shared with SKSOCK.dll, which fills these in its own module:
// every part lives in COM task-allocator memory, so either side may free it.
#pragma once

#include <cstdint>

#include "qv/vks/SharedBuffer.h"
#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"

namespace qv {
namespace veltoXT {
namespace compat {

struct ServiceInfo {
    qv::vks::StringBase<> process;    // the process that offers the service
    qv::vks::StringBase<> service;    // the service name
    qv::vks::Vector<uint16_t> list1;  // the remaining fields are carried through unchanged
    qv::vks::Vector<uint16_t> list2;
    qv::vks::StringBase<> text1;
    qv::vks::StringBase<> text2;
    qv::vks::SharedBuffer data;
};

static_assert(sizeof(ServiceInfo) == 152, "ServiceInfo has the protocol libraries' 152-byte layout");

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
