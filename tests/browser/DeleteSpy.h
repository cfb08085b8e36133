// Watches one block for its release through the program's operator delete, which every deletion
// inside the product reaches (the product is linked in statically).
#pragma once

#include <cstddef>

namespace browsertest {

// One spy at a time.
class DeleteSpy {
public:
    explicit DeleteSpy(const void* block);
    ~DeleteSpy();
    DeleteSpy(const DeleteSpy&) = delete;
    DeleteSpy& operator=(const DeleteSpy&) = delete;

    // How often the block was passed to operator delete since the spy was made.
    std::size_t Frees() const;
};

}  // namespace browsertest
