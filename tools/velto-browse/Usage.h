// The help text of velto-browse and its answer to bad usage.
#pragma once

extern const char kUsage[];

// Prints "velto-browse: problem" and where to find the usage on standard error; answers 2.
int UsageError(const char* problem);
