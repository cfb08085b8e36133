// The node commands that change a listing while clients browse it (docs/node-commands.md):
//
//   add record M P S PATH KEY=VALUE... [quiet]
//   remove record M P S PATH NAME [quiet]
//   change record M P S PATH NAME KEY=VALUE... [quiet]
//   set listing M P S PATH KEY=VALUE... [quiet]
//
// S is PROCESS (the process's `listing`s) or ZEZIRIVADI_BROWSER (its `items`). Words are read as
// a plant line reads them, so a value with blanks is written in double quotes. Each change is
// followed by the change notice its service sends (21 from PROCESS, 23 from ZEZIRIVADI_BROWSER)
// naming PATH, unless the last word is `quiet`.
//
// Threads: runs on the caller's thread; the listings swap in whole (ListingTable), so a service
// answering meanwhile sends either the old listing or the new one.
#pragma once

#include "simnet/PlantServices.h"

#include <string>

namespace simnet {

// Carries out one of the commands above; answers the "ok ..." line. Throws std::exception with
// the reason for a bad command, which then changes nothing.
std::string ExecuteListingCommand(const std::string& line, const PlantServices& services);

}  // namespace simnet
