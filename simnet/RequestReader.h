// Bounds-checked reader of the requests clients send to the simulated services (the product's
// reader of what services answer is qv::veltoXT::compat::WireReader). A failed read leaves the reader
// failed for good, so a service can read a whole request and check once.
#pragma once

#include "simnet/ServiceHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace simnet {

class RequestReader {
public:
    explicit RequestReader(const Bytes& bytes)
        : bytes_(bytes)
    {
    }

    bool U8(std::uint8_t& value);
    bool U16(std::uint16_t& value);
    // The width-tagged string (see WireWriter::WireString), including its terminator.
    bool WireString(std::wstring& text);

    bool Ok() const { return ok_; }
    std::size_t Remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }

private:
    bool Fail()
    {
        ok_ = false;
        return false;
    }
    bool Has(std::size_t count) const { return ok_ && bytes_.size() - pos_ >= count; }

    const Bytes& bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace simnet
