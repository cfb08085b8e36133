#include "Registration.h"

#include <cstdio>
#include <string>

#include "TextEncoding.h"
#include "browser/VeltoBrowser.h"

int RegisterMachine(const wchar_t* name)
{
    if (!ZRP_RegisterBrowserMachine(name)) {
        std::fprintf(stderr, "velto-browse: %s cannot be registered\n", ToUtf8(name).c_str());
        return 1;
    }
    return 0;
}

int UnregisterMachine(const wchar_t* name)
{
    ZRP_UnregisterBrowserMachine(name);
    return 0;
}

int IsRegisteredMachine(const wchar_t* name) { return ZRP_IsRegisteredMachine(name) ? 0 : 1; }

int ListRegisteredMachines()
{
    VeltoStringList list{};
    ZRP_GetBrowserMachines(list);
    for (VeltoStringView* s = list.begin; s != list.end; ++s) {
        const std::string line = ToUtf8(s->begin, static_cast<std::size_t>(s->end - s->begin));
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    FreeVeltoStringList(list);
    return 0;
}
