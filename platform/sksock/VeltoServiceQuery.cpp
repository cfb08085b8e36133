#include "platform/sksock/VeltoServiceQuery.h"

#include <windows.h>

#include "platform/sksock/ResultCodes.h"
#include "qv/vks/exception/ReportUnexpectedException.h"

#include <new>

#define QV_SOURCE "platform\\sksock\\VeltoServiceQuery"

namespace sksock {

namespace {

std::wstring Wide(const qv::vks::StringBase<>& s) { return std::wstring(s.c_str(), s.length()); }

// Built from pointer and length, so a null character inside the text does not cut it short.
qv::vks::StringBase<> Text(const std::wstring& s)
{
    return qv::vks::StringBase<>(s.data(), static_cast<uint32_t>(s.size()));
}

qv::vks::Vector<uint16_t> List(const std::vector<std::uint16_t>& values)
{
    qv::vks::Vector<uint16_t> out;
    out.reserve(static_cast<uint32_t>(values.size()));
    for (std::uint16_t v : values)
        out.push_back(v);
    return out;
}

// Failure codes are negative and go in as the same 32 bits unsigned: kTimeout arrives as
// 0x800705B4.
void SetCode(qv::vks::Status& status, std::int32_t code)
{
    if (code == kSuccess)
        status.SetSuccess();
    else
        status.SetFailure(static_cast<uint32_t>(code));
}

}  // namespace

bool VeltoServiceQuery::Poll(qv::vks::Status& status)
{
    try {
        std::int32_t code = kSuccess;
        bool ready = query_->Poll(code);
        SetCode(status, code);
        return ready;
    } catch (const std::bad_alloc&) {
        SetCode(status, kOutOfMemory);
    } catch (const std::exception& e) {
        status.SetFailure(
            qv::vks::Status::FailureCode(qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__)));
    } catch (...) {
        SetCode(status, kUnexpected);
    }
    return false;
}

qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> VeltoServiceQuery::GetServices(qv::vks::Status& status)
{
    qv::vks::Vector<qv::veltoXT::compat::ServiceInfo> out;
    try {
        std::vector<ServiceRecord> records = query_->Services();
        out.reserve(static_cast<uint32_t>(records.size()));
        for (const ServiceRecord& r : records) {
            qv::veltoXT::compat::ServiceInfo info;
            info.process = Text(r.process);
            info.service = Text(r.service);
            info.list1 = List(r.list1);
            info.list2 = List(r.list2);
            info.text1 = Text(r.text1);
            info.text2 = Text(r.text2);
            if (!r.data.empty())
                info.data.append(r.data.data(), r.data.size());
            out.push_back(std::move(info));
        }
        status.SetSuccess();
        return out;
    } catch (const std::bad_alloc&) {
        SetCode(status, kOutOfMemory);
    } catch (const std::exception& e) {
        status.SetFailure(
            qv::vks::Status::FailureCode(qv::vks::exception::ReportUnexpectedException(e, QV_SOURCE, __LINE__)));
    } catch (...) {
        SetCode(status, kUnexpected);
    }
    return qv::vks::Vector<qv::veltoXT::compat::ServiceInfo>();
}

bool VeltoServiceQuery::Lookup(const qv::vks::StringBase<>& process, const qv::vks::StringBase<>& service,
                               uint32_t protocol, uint32_t& ipv4, uint16_t& port)
{
    try {
        // Locals take the answer so that ipv4 and port change only when the lookup succeeds. Not
        // found and an exception both return false, with no code to tell them apart.
        std::uint32_t foundIp = 0;
        std::uint16_t foundPort = 0;
        if (!query_->Lookup(Wide(process), Wide(service), protocol, foundIp, foundPort))
            return false;
        ipv4 = foundIp;
        port = foundPort;
        return true;
    } catch (...) {
        return false;
    }
}

void VeltoServiceQuery::RegisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status)
{
    void* original = event.GetHandle();
    HANDLE duplicate = nullptr;
    if (original == nullptr || !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &duplicate, 0,
                                                FALSE, DUPLICATE_SAME_ACCESS)) {
        SetCode(status, kInvalidArgument);
        return;
    }
    qv::vks::osdep::ScopedHandle owned(duplicate);
    try {
        query_->AddEvent(original, std::move(owned));
        status.SetSuccess();
    } catch (const std::bad_alloc&) {
        SetCode(status, kOutOfMemory);
    }
}

void VeltoServiceQuery::UnregisterEvent(qv::vks::osdep::Event& event, qv::vks::Status& status)
{
    SetCode(status, query_->RemoveEvent(event.GetHandle()) ? kSuccess : kNotFound);
}

}  // namespace sksock
