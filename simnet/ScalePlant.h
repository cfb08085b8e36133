// A generated plant for scale figures: many processes spread over many machines, each process a
// "PROCESS" service with a small listing of its own path. The first machine is the local one and
// runs the class-ads service, which advertises every machine.
#pragma once

#include <string>

#include "simnet/Plant.h"

namespace simnet {

// What velto-node --scale-plant plays.
constexpr unsigned kScaleMachines = 20;
constexpr unsigned kScaleProcesses = 1000;

// Machines SCALE-01 ... and processes P0001 ..., process n on machine ((n - 1) mod machines) + 1;
// each process lists three records. Throws std::invalid_argument when machines is 0.
std::string ScalePlantText(unsigned machines = kScaleMachines, unsigned processes = kScaleProcesses);
Plant ScalePlant(unsigned machines = kScaleMachines, unsigned processes = kScaleProcesses);

}  // namespace simnet
