// Reads a plant description (the format is described in docs/plant.md): UTF-8 text, one
// directive per line, each adding to the machine, process or listing above it.
#pragma once

#include "simnet/Plant.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace simnet {

// A plant that cannot be read; what() names the line ("line 12: ...").
class PlantError : public std::runtime_error {
public:
    PlantError(std::size_t line, const std::string& message);
    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};

// One blank-separated word of a plant line: a bare value or key=value, quotes already read.
struct PlantWord {
    bool keyed = false;
    std::string key;
    std::string value;
};

Plant ParsePlant(const std::string& text);
// The words of one line as the plant file reads them. Throws PlantError (line 0).
std::vector<PlantWord> SplitPlantWords(const std::string& line);
// Sets the fields named by the record keys of words[from..] (each KEY=VALUE as on a `record`
// line, setting its bit of the field mask); the other fields keep their values. Throws
// PlantError (line 0) on a bad word, key or value, and then leaves the record as it was.
void ApplyRecordFields(const std::vector<PlantWord>& words, std::size_t from, PlantRecord& record);
// Throws PlantError (line 0) when the file cannot be read.
Plant LoadPlantFile(const std::string& path);

}  // namespace simnet
