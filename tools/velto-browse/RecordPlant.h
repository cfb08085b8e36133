// --record FILE [PATH]: walks the network from PATH as -r does and writes what it saw as a plant
// file (PlantWriter), which velto-node serves as the same network.
#pragma once

#include <string>

// Answers the exit status: 0 when the file was written, 1 when the walk's start failed or the
// file could not be written.
int RecordPlant(const std::wstring& file, const std::wstring& path, int maxDepth, bool quiet);
