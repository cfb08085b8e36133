#include "simnet/Node.h"

#include "simnet/AsciiNoCase.h"
#include "simnet/IPv4Address.h"

#include <stdexcept>

namespace simnet {

SimMachine& Node::AddMachine(const std::string& name)
{
    if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos)
        throw std::invalid_argument("machine names are non-empty and without blanks");
    for (const auto& m : machines_)
        if (SameAsciiNoCase(m->Name(), name))
            throw std::invalid_argument("machine already exists: " + name);
    // Held by unique_ptr so the returned reference stays valid when the vector grows.
    machines_.push_back(std::make_unique<SimMachine>(name));
    return *machines_.back();
}

SimMachine& Node::Machine(const std::string& name)
{
    for (const auto& m : machines_)
        if (SameAsciiNoCase(m->Name(), name))
            return *m;
    throw std::out_of_range("no such machine: " + name);
}

std::vector<SimMachine*> Node::Machines()
{
    std::vector<SimMachine*> out;
    for (const auto& m : machines_)
        out.push_back(m.get());
    return out;
}

void Node::Start()
{
    for (const auto& m : machines_)
        m->Start();
}

void Node::Stop()
{
    for (const auto& m : machines_)
        m->Stop();
}

NetworkMapFile Node::Map() const
{
    NetworkMapFile map;
    for (const auto& m : machines_)
        map.machines.push_back(NetworkMapFile::Machine{m->Name(), IPv4AddressText(m->Address()), m->DirectoryPort(),
                                                       m->XTDirectoryPort()});
    return map;
}

// Both totals add the directory's count to those of the services: 2 directory queries and services
// at 3 and 4 give 9.
Node::RequestCounts Node::Requests() const
{
    RequestCounts counts;
    for (const auto& m : machines_) {
        counts.legacy += m->Directory().Requests();
        counts.xt += m->XTDirectory().Requests();
        for (const auto& s : m->Services()) {
            counts.legacy += s->LegacyRequests();
            counts.xt += s->XTRequests();
        }
    }
    return counts;
}

}  // namespace simnet
