// A non-owning view of message bytes.
#pragma once

#include <cstdint>

#include "qv/vks/SharedBuffer.h"

namespace qv {
namespace veltoXT {
namespace compat {

struct BufferView {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;

    BufferView() = default;
    BufferView(const std::uint8_t* bytes, std::uint32_t count)
        : data(bytes),
          size(count)
    {
    }
    // Views the buffer's bytes; an empty buffer gives a null pointer and size 0. The buffer must
    // outlive the view.
    explicit BufferView(const qv::vks::SharedBuffer& buffer)
        : data(buffer.data()),
          size(buffer.size())
    {
    }
};

}  // namespace compat
}  // namespace veltoXT
}  // namespace qv
