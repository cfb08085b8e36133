// The command line of velto-browse: what to browse and how to print it.
#pragma once

#include <string>

enum class OutputFormat { Text, Json, JsonLines };

struct Options {
    std::wstring path = L"\\\\";
    bool recursive = false;
    int depth = 16;
    unsigned long maxRecords = 0;  // 0: all
    bool all = false;
    bool force = false;
    OutputFormat format = OutputFormat::Text;
    bool allFields = false;  // text rows keep every field of the mask, zeros and empty ones too
    bool quiet = false;
    bool verbose = false;
    bool watch = false;
    unsigned long intervalMs = 0;  // with watch: also browse again every intervalMs (0: on notices only)
    std::wstring recordFile;        // --record: write the walk as a plant file
};

// What ParseArguments answers when the program goes on to browse.
constexpr int kBrowse = -1;

// Reads the arguments in order into options. Help, the version and the registration commands are
// carried out where they stand and end the program, as a bad argument does: answers its exit
// status then, else kBrowse.
int ParseArguments(int argc, wchar_t** argv, Options& options);
