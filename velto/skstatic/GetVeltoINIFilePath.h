// Where "velto.ini" lives: "Velto\velto.ini" below the product's common application-data
// folder when that file already exists, else "velto.ini" in the Windows folder (where a first
// save creates it). Asked afresh by every user of the file; only out-of-memory raises.
#pragma once

#include "qv/vks/StringBase.h"

namespace velto {
namespace skstatic {

// The full path in the ANSI code page; empty only if the system names no Windows folder.
qv::vks::NarrowString GetVeltoINIFilePath();

}  // namespace skstatic
}  // namespace velto
