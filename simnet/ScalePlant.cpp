#include "simnet/ScalePlant.h"

#include "simnet/PlantParser.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace simnet {

namespace {

std::string Numbered(const char* prefix, unsigned n, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*u", prefix, width, n);
    return text;
}

}  // namespace

std::string ScalePlantText(unsigned machines, unsigned processes)
{
    if (machines == 0)
        throw std::invalid_argument("a scale plant needs at least one machine");
    std::vector<std::string> names;
    for (unsigned m = 1; m <= machines; ++m)
        names.push_back(Numbered("SCALE-", m, 2));
    std::string text = "# A generated plant: " + std::to_string(processes) + " processes over " +
                       std::to_string(machines) + " machines.\n\n";
    for (const std::string& name : names)
        text += "advertise " + name + " flags=0x1\n";
    for (unsigned m = 0; m < machines; ++m) {
        text += "\nmachine " + names[m] + (m == 0 ? " local\n" : "\n");
        if (m == 0)
            text += "process VeltoClassifieds\nservice CLASSADS version=2 reply=0x87\n";
        for (unsigned p = m + 1; p <= processes; p += machines) {
            const std::string process = Numbered("P", p, 4);
            const std::string path = "\\\\" + names[m] + "\\" + process;
            text += "process " + process + "\nservice PROCESS version=2\n";
            text += "listing \"" + path + "\"\n";
            text += "generate count=3 type=8 name=\"" + path + "\\Tag{n}\" sep=\"\\\" number={n}\n";
        }
    }
    return text;
}

Plant ScalePlant(unsigned machines, unsigned processes) { return ParsePlant(ScalePlantText(machines, processes)); }

}  // namespace simnet
