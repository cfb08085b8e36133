// Writes what a recording walk saw as a plant file that velto-node serves as the same network
// (the format of docs/plant.md), and puts it in place so that no half-written file is ever seen.
#pragma once

#include <string>

#include "RecordedNetwork.h"

// The plant text (UTF-8).
std::string PlantText(const RecordedNetwork& network);

// Writes text to a temporary file beside path and renames it to path; false, with the reason
// in `problem`, when that fails (the temporary file is then removed).
bool WriteFileInPlace(const std::wstring& path, const std::string& text, std::string& problem);
