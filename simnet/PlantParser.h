// Reads a plant description (the format is described in docs/plant.md): UTF-8 text, one
// directive per line, each adding to the machine, process or listing above it.
#pragma once

#include "simnet/Plant.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace simnet {

// A plant that cannot be read; what() names the line ("line 12: ...").
class PlantError : public std::runtime_error {
public:
    PlantError(std::size_t line, const std::string& message);
    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};

Plant ParsePlant(const std::string& text);
// Throws PlantError (line 0) when the file cannot be read.
Plant LoadPlantFile(const std::string& path);

}  // namespace simnet
