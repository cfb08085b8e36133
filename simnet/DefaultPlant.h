// The plant that velto-node and the integration tests run unless told otherwise. It is written
// in the plant format, so it doubles as the format's worked example (docs/plant.md).
#pragma once

#include "simnet/Plant.h"

namespace simnet {

// The default plant's text (UTF-8).
const char* DefaultPlantText();
Plant DefaultPlant();

}  // namespace simnet
