#include "Usage.h"

#include <cstdio>

const char kUsage[] =
    "usage: velto-browse [options] [PATH]\n"
    "       velto-browse --register NAME | --unregister NAME | --is-registered NAME | --registered\n"
    "\n"
    "Lists the browse records of PATH (default \"\\\\\", the machines). PATH begins with \\\\; a deeper\n"
    "path is reached through the paths above it, which are browsed first.\n"
    "  -r, --recursive     walk the subtree below PATH\n"
    "  -d, --depth N       with -r: go at most N levels below PATH (default 16)\n"
    "  -a, --all           also show the records a plain listing hides\n"
    "  -f, --force         browse even when PATH was the last path browsed\n"
    "  -m, --max N         print at most N records of each listing (the rest are counted)\n"
    "  -j, --json          print one JSON array of records\n"
    "      --jsonl         print JSON Lines: one record a line, and each failed path as\n"
    "                      {\"path\", \"depth\", \"error\", \"text\"}\n"
    "      --all-fields    text rows show every field of the record's mask, zeros too\n"
    "  -q, --quiet         no progress and no summary on standard error\n"
    "  -v, --verbose       name the protocol libraries loaded and where from\n"
    "  -w, --watch         list PATH, then print what changes in it (on each change notice)\n"
    "                      until Ctrl-C; with -j one JSON object a line\n"
    "      --interval MS   with --watch: also list PATH again every MS milliseconds\n"
    "      --record FILE   walk from PATH as -r does and write what was found as a plant\n"
    "                      file that velto-node --plant serves as the same network\n"
    "  -h, --help          this text\n"
    "  -V, --version       the version of velto-browse\n"
    "Short options combine (-rq, -rd 3). Progress (paths, records, the time a service has been\n"
    "silent) goes to standard error when it is a terminal. Every failure is printed there as\n"
    "PATH: CODE TEXT.\n"
    "Registered machines (listed at the root even when nothing advertises them):\n"
    "  --register NAME     register NAME\n"
    "  --unregister NAME   unregister NAME\n"
    "  --is-registered NAME  exit 0 when NAME is registered, 1 otherwise\n"
    "  --registered        list the registered machines\n"
    "Environment:\n"
    "  VELTO_NETWORK_MAP   the network map file; a warning when it is unset or unreadable\n"
    "Exit status:\n"
    "  0    success: every path listed\n"
    "  1    a browse failed (PATH, the walk's start or any path below it), the browser could not\n"
    "       be created, NAME could not be registered, or --is-registered: NAME is not registered\n"
    "  2    bad usage\n"
    "  130  interrupted (Ctrl-C): the output ends where the walk was, JSON closed\n"
    "  141  standard output was closed: the walk stopped\n";

int UsageError(const char* problem)
{
    std::fprintf(stderr, "velto-browse: %s\nTry 'velto-browse --help'.\n", problem);
    return 2;
}
