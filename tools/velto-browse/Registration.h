// The registered-machine commands of velto-browse; each answers the program's exit status.
#pragma once

int RegisterMachine(const wchar_t* name);      // 1 when NAME cannot be registered
int UnregisterMachine(const wchar_t* name);    // always 0
int IsRegisteredMachine(const wchar_t* name);  // 0 when registered, 1 otherwise
int ListRegisteredMachines();                  // one name a line on standard output
