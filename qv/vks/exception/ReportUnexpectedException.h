// For catch-all handlers: reports e through a release assertion at the catch site (file, line)
// and returns ExceptionToErrorCode(e) for the caller's result or Status. Never throws.
#pragma once

#include <cstdint>
#include <exception>

namespace qv {
namespace vks {
namespace exception {

uint32_t ReportUnexpectedException(const std::exception& e, const char* file, uint32_t line) noexcept;

namespace detail {
// The report text, cut to fit size bytes including the NUL; returns its length.
uint32_t FormatUnexpectedExceptionReport(const std::exception& e, char* buffer, uint32_t size) noexcept;
}  // namespace detail

}  // namespace exception
}  // namespace vks
}  // namespace qv
