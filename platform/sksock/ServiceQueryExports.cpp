// tqa_NewVeltoServiceQuery: a service query for one machine.
#include "platform/sksock/VeltoServiceQuery.h"

#include <new>

// Copies the machine name by its length, starts a query for it and wraps that in a new object; an
// exception becomes a null result.
qv::veltoXT::compat::IVeltoServiceQuery* tqa_NewVeltoServiceQuery(const qv::vks::StringBase<>& machine)
{
    try {
        auto query = sksock::ServiceDirectoryQuery::Start(std::wstring(machine.c_str(), machine.length()));
        return new sksock::VeltoServiceQuery(std::move(query));
    } catch (...) {
        return nullptr;
    }
}
