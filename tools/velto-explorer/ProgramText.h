// Where a window program puts what a command-line program prints: the standard output or error it
// inherited (a redirected handle), else the console of the process that started it, else a
// message box.
#pragma once

#include <string>

namespace explorer {

enum class ProgramStream { Output, Error };

// Writes text (ASCII lines) to stream, or shows it in a message box titled title when the
// program has no standard handle and no parent console.
void ShowProgramText(ProgramStream stream, const std::string& text, const wchar_t* title);

}  // namespace explorer
