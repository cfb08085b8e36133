/*
 * Fills Options by looking up each argument in one table, kOptions, whose entries carry the
 * function that stores the setting or does the work on the spot. These functions answer kBrowse to
 * go on or an exit status, and ParseArguments returns at the first answer other than kBrowse.
 * Order therefore counts: arguments after a stopping one are never looked at, and a repeated
 * setting overwrites the earlier one.
 */
#include "Options.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "Registration.h"
#include "TextEncoding.h"
#include "Usage.h"

#ifndef SKBROW_VERSION
#error "SKBROW_VERSION comes from the build (cmake/VersionInfo.cmake)"
#endif

namespace {

// end must reach the terminator, so "12x" is refused; an empty value needs its own test because
// end is at the terminator there too. A number too large for long comes back as the largest long
// and fails the range test.
int ReadDepth(const wchar_t* v, Options& options)
{
    wchar_t* end = nullptr;
    const long depth = std::wcstol(v, &end, 10);
    if (*v == L'\0' || *end != L'\0' || depth < 0 || depth > 1000)
        return UsageError("--depth needs a number from 0 to 1000");
    options.depth = static_cast<int>(depth);
    return kBrowse;
}

// wcstoul accepts a minus sign and wraps the number round, so the sign is refused before the range
// is tested. The upper bound is 24 hours.
int ReadInterval(const wchar_t* v, Options& options)
{
    wchar_t* end = nullptr;
    const unsigned long ms = std::wcstoul(v, &end, 10);
    if (*v == L'\0' || *v == L'-' || *end != L'\0' || ms == 0 || ms > 86400000)
        return UsageError("--interval needs milliseconds from 1 to 86400000");
    options.intervalMs = ms;
    return kBrowse;
}

// 0 is refused because maxRecords uses it for "all". There is no upper bound: an overflowing
// number is taken as the largest unsigned long.
int ReadMax(const wchar_t* v, Options& options)
{
    wchar_t* end = nullptr;
    const unsigned long max = std::wcstoul(v, &end, 10);
    if (*v == L'\0' || *v == L'-' || *end != L'\0' || max == 0)
        return UsageError("--max needs a number above 0");
    options.maxRecords = max;
    return kBrowse;
}

// One option: its letter (0: none), its long name, whether it takes a value, and what it does,
// answering kBrowse to go on or the program's exit status.
struct OptionSpec {
    wchar_t letter;
    const wchar_t* name;
    bool takesValue;
    // value is null when takesValue is false; otherwise it points into argv.
    int (*apply)(const wchar_t* value, Options& options);
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in apply. The
// comma expressions store the setting and then answer kBrowse. json and jsonl set the same field,
// so the last one given wins.
const OptionSpec kOptions[] = {
    {L'h', L"help", false,
     [](const wchar_t*, Options&) {
         std::fputs(kUsage, stdout);
         return 0;
     }},
    {L'V', L"version", false,
     [](const wchar_t*, Options&) {
         std::puts("velto-browse " SKBROW_VERSION);
         return 0;
     }},
    {L'r', L"recursive", false, [](const wchar_t*, Options& o) { return o.recursive = true, kBrowse; }},
    {L'd', L"depth", true, ReadDepth},
    {L'm', L"max", true, ReadMax},
    {L'a', L"all", false, [](const wchar_t*, Options& o) { return o.all = true, kBrowse; }},
    {L'f', L"force", false, [](const wchar_t*, Options& o) { return o.force = true, kBrowse; }},
    {L'j', L"json", false, [](const wchar_t*, Options& o) { return o.format = OutputFormat::Json, kBrowse; }},
    {0, L"jsonl", false, [](const wchar_t*, Options& o) { return o.format = OutputFormat::JsonLines, kBrowse; }},
    {0, L"all-fields", false, [](const wchar_t*, Options& o) { return o.allFields = true, kBrowse; }},
    {L'q', L"quiet", false, [](const wchar_t*, Options& o) { return o.quiet = true, kBrowse; }},
    {L'w', L"watch", false, [](const wchar_t*, Options& o) { return o.watch = true, kBrowse; }},
    {0, L"interval", true, ReadInterval},
    {0, L"record", true, [](const wchar_t* file, Options& o) { return o.recordFile = file, kBrowse; }},
    {L'v', L"verbose", false, [](const wchar_t*, Options& o) { return o.verbose = true, kBrowse; }},
    {0, L"register", true, [](const wchar_t* name, Options&) { return RegisterMachine(name); }},
    {0, L"unregister", true, [](const wchar_t* name, Options&) { return UnregisterMachine(name); }},
    {0, L"is-registered", true, [](const wchar_t* name, Options&) { return IsRegisteredMachine(name); }},
    {0, L"registered", false, [](const wchar_t*, Options&) { return ListRegisteredMachines(); }},
};

const OptionSpec* FindLetter(wchar_t letter)
{
    // The test for 0 keeps entries without a letter out of the search.
    for (const OptionSpec& spec : kOptions)
        if (spec.letter != 0 && spec.letter == letter)
            return &spec;
    return nullptr;
}

// Only the full name matches, with no abbreviations and in the same case.
const OptionSpec* FindName(const std::wstring& name)
{
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

int Unknown(const std::wstring& option)
{
    const std::string text = "unknown option '" + ToUtf8(option) + "'";
    return UsageError(text.c_str());
}

int NeedsValue(const OptionSpec& spec)
{
    const std::string text = "--" + ToUtf8(spec.name) + " needs a value";
    return UsageError(text.c_str());
}

}  // namespace

int ParseArguments(int argc, wchar_t** argv, Options& options)
{
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        int exit = kBrowse;
        // A bare "--" is too short for this branch and is refused below as an unknown letter; a
        // bare "-" falls through to the path tests.
        if (a.size() > 2 && a.compare(0, 2, L"--") == 0) {
            // --name or --name=value
            const std::size_t eq = a.find(L'=');
            // In "--depth=3" eq is 7, so the name is the 5 characters from position 2 and the
            // value starts at position 8.
            const OptionSpec* spec = FindName(a.substr(2, eq == std::wstring::npos ? std::wstring::npos : eq - 2));
            if (spec == nullptr || (eq != std::wstring::npos && !spec->takesValue))
                return Unknown(a);
            const wchar_t* value = nullptr;
            if (spec->takesValue) {
                // An empty value after "=" stays empty and does not fall back to the next
                // argument. When the next argument is taken, it is taken even if it begins with a
                // dash, and ++i keeps the loop from reading it again.
                if (eq != std::wstring::npos)
                    value = argv[i] + eq + 1;
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    return NeedsValue(*spec);
            }
            exit = spec->apply(value, options);
        } else if (a.size() > 1 && a[0] == L'-') {
            // -rq: letters in a row; a letter that takes a value takes the rest, or the next argument
            for (std::size_t k = 1; k < a.size() && exit == kBrowse; ++k) {
                const OptionSpec* spec = FindLetter(a[k]);
                if (spec == nullptr)
                    return Unknown(std::wstring(L"-") + a[k]);
                const wchar_t* value = nullptr;
                if (spec->takesValue) {
                    if (k + 1 < a.size())
                        value = argv[i] + k + 1;
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else
                        return NeedsValue(*spec);
                    // Ends the letter loop, since the rest was the value: "-rd3" sets recursive,
                    // then depth 3.
                    k = a.size();
                }
                exit = spec->apply(value, options);
            }
        } else if (pathGiven) {
            return UsageError("only one path");
        } else if (a.compare(0, 2, L"\\\\") != 0) {
            const std::string text = "'" + ToUtf8(a) + "' is not a browse path: a path begins with \\\\";
            return UsageError(text.c_str());
        } else {
            // A flag records that a path was given, as options.path has a default that an explicit
            // path may equal.
            options.path = a;
            pathGiven = true;
        }
        if (exit != kBrowse)
            return exit;
    }
    return kBrowse;
}
