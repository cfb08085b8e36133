// For --verbose: which protocol libraries the process has loaded, and from where.
#pragma once

// One line on standard error for SKSOCK.dll and one for qvvxtcor.dll.
void PrintLoadedLibraries();
