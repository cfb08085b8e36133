/*
 * Each fetch is a 4-byte ask answered by the whole block; the ask's content is never looked at,
 * only its arrival.
 */
#include "Floors.h"

namespace perfbench {

RawTransfer::RawTransfer(std::vector<std::uint8_t> block)
    : block_(std::move(block)),
      received_(block_.size()),
      loopback_([this](std::uintptr_t s) { Serve(s); })
{
}

void RawTransfer::Serve(std::uintptr_t s) const
{
    char ask[4];
    // Sending only reads the buffer, so the const block stays unchanged despite the cast.
    while (RawExactly(s, ask, sizeof ask, false) &&
           RawExactly(s, reinterpret_cast<char*>(const_cast<std::uint8_t*>(block_.data())), block_.size(), true)) {
    }
}

bool RawTransfer::Fetch()
{
    char ask[4] = {};
    const std::uintptr_t c = loopback_.Client();
    return RawExactly(c, ask, sizeof ask, true) &&
           RawExactly(c, reinterpret_cast<char*>(received_.data()), received_.size(), false);
}

}  // namespace perfbench
