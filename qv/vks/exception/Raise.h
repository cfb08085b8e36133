// Raising with the raise site's position. Each .cpp that raises defines its source name first:
//   #define QV_SOURCE "qv\\vks\\osdep\\RegKey"
//   QV_RAISE(qv::vks::exception::NotFound2(detail));
//   QV_RAISE_AT(190, qv::vks::osdep::WinError(rc));
#pragma once

#include <cstdint>
#include <type_traits>

namespace qv {
namespace vks {
namespace exception {

// Throws a copy of e that names file and line as its origin.
template <class E>
[[noreturn]] void RaiseAt(const E& e, const char* file, uint32_t line)
{
    typename std::decay<E>::type copy(e);
    copy.SetPosition(file, line);
    throw copy;
}

}  // namespace exception
}  // namespace vks
}  // namespace qv

#define QV_RAISE(...) ::qv::vks::exception::RaiseAt((__VA_ARGS__), QV_SOURCE, static_cast<uint32_t>(__LINE__))
#define QV_RAISE_AT(line, ...) ::qv::vks::exception::RaiseAt((__VA_ARGS__), QV_SOURCE, static_cast<uint32_t>(line))
