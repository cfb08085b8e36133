// The command line the programs share: -h/--help prints the usage text on standard output,
// -V/--version "NAME VERSION"; a bad argument prints "NAME: ..." and the usage text on standard
// error, and the program ends with exit code 2.
#pragma once

#include <string>

namespace toolcommon {

// A program's name as it prints it, and its usage text.
struct ProgramText {
    const char* name;
    const char* usage;
};

// Answers arg when it is -h, --help, -V or --version; true then.
bool AnswerHelpOrVersion(const std::string& arg, const ProgramText& program);

// "NAME: message" and the usage text on standard error; 2, the exit code of a bad command line.
int UsageError(const ProgramText& program, const std::string& message);

// Reads up to maxCounts whole numbers into counts, the first at least 1, the others at least
// leastAfterFirst, none above 1,000,000,000; --help and --version are answered where they stand.
// -1 when the program is to run with what was read; otherwise its exit code: 0 after --help or
// --version, 2 after the usage text for an argument that is not such a count.
int ReadCounts(int argc, char** argv, const ProgramText& program, int* counts, int maxCounts, int leastAfterFirst = 1);

}  // namespace toolcommon
