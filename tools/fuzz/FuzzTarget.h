// The registry of fuzz targets. A target is a seed corpus and a function that feeds one input to
// a decoder; it returns normally whether the decoder took or refused the input, and raises
// FuzzMismatch when an oracle (a round trip, a second decoder) disagrees. A target file
// registers itself with one static FuzzRegistration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

struct FuzzTarget {
    const char* name;
    std::vector<Bytes> (*seeds)();
    void (*run)(const std::uint8_t* data, std::size_t size);
};

class FuzzMismatch : public std::runtime_error {
public:
    explicit FuzzMismatch(const std::string& what)
        : std::runtime_error(what)
    {
    }
};

// Raises FuzzMismatch with what when ok is false.
void Expect(bool ok, const char* what);

// Every registered target, sorted by name.
std::vector<FuzzTarget>& FuzzTargets();

struct FuzzRegistration {
    FuzzRegistration(const char* name, std::vector<Bytes> (*seeds)(), void (*run)(const std::uint8_t*, std::size_t));
};

// Seed helpers.
Bytes ToBytes(const std::string& text);
Bytes WideToBytes(const std::wstring& text);  // UTF-16LE

}  // namespace fuzz
