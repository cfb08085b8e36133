#include "tools/common/CommandLine.h"

#include <cstdio>
#include <cstdlib>

namespace toolcommon {

bool AnswerHelpOrVersion(const std::string& arg, const ProgramText& program)
{
    if (arg == "-h" || arg == "--help") {
        std::fputs(program.usage, stdout);
        return true;
    }
    if (arg == "-V" || arg == "--version") {
        std::printf("%s %s\n", program.name, SKBROW_VERSION);
        return true;
    }
    return false;
}

int UsageError(const ProgramText& program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n%s", program.name, message.c_str(), program.usage);
    return 2;
}

int ReadCounts(int argc, char** argv, const ProgramText& program, int* counts, int maxCounts, int leastAfterFirst)
{
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (AnswerHelpOrVersion(arg, program))
            return 0;
        char* end = nullptr;
        const long n = std::strtol(arg.c_str(), &end, 10);
        if (given == maxCounts || arg.empty() || *end != '\0' || n < (given == 0 ? 1 : leastAfterFirst) ||
            n > 1000000000)
            return UsageError(program, "unexpected argument '" + arg + "'");
        counts[given++] = static_cast<int>(n);
    }
    return -1;
}

}  // namespace toolcommon
