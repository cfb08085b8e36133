// The registered machines: names that the browser lists at its root whatever class ads say.
// Two stores: the keys of section "Registered Machines" of "velto.ini" (written by new
// registrations) and, read and cleaned only, the subkeys of the legacy registry list
// "Skerrit\4.0\Machines" (HKEY_LOCAL_MACHINE, 32-bit view). Each call finds the file and opens
// the keys afresh, and reads the file unless it is unchanged since the process last read it
// (IniDocumentCache); changes of the file are serialised across threads and processes (IniFileLock).
//
// A name the file or the registry cannot hold as one machine (null, empty or blank, containing a
// line end, "=" or "\", or starting with "[" or ";" after blanks) is no machine name: it is never
// registered, never found and never removed. A name that the ANSI code page cannot carry
// unchanged, or that ends in " Line" and digits, is looked up and removed only in the registry.
#pragma once

#include "qv/vks/StringBase.h"
#include "qv/vks/Vector.h"

namespace qv {
namespace veltoXT {
namespace machineDiscovery {

// True when name is registered afterwards. A name already in either store is left as it is. When
// velto.ini could not be written, false with the system's reason as the thread's last error (for
// example ERROR_ACCESS_DENIED), and a release assertion naming the file and the reason.
bool ZRP_RegisterBrowserMachine(const wchar_t* name);

// Removes name from both stores; nothing is reported.
void ZRP_UnregisterBrowserMachine(const wchar_t* name);

// out: the registry's names in index order, then the file's in file order; nothing is sorted or
// merged, so a name in both stores comes twice. Errors of the file store raise.
void ZRP_GetBrowserMachines(qv::vks::StringVector& out);

bool ZRP_IsRegisteredMachine(const wchar_t* name);

}  // namespace machineDiscovery
}  // namespace veltoXT
}  // namespace qv
