/*
 * Forwards a socket's reports to its connection. Received messages carry this sink's identity for
 * BrowserConn to compare with its current one; state changes go on without it, and notifications
 * end here with success.
 */
#include "browser/BrowserConnSink.h"

#include "browser/BrowserConn.h"

namespace skbrow {

BrowserConnSink::BrowserConnSink(BrowserConn& conn)
    : conn_(&conn)
{
}

BrowserConnSink::~BrowserConnSink() = default;

void BrowserConnSink::OnReceive(const qv::veltoXT::compat::BufferView& data, qv::vks::Status& status)
{
    conn_->ReceiveFrom(this, data, status);
}

void BrowserConnSink::OnStateChange(std::uint32_t state, const qv::vks::Status& stateStatus, qv::vks::Status& status)
{
    conn_->OnStateChange(state, stateStatus, status);
}

void BrowserConnSink::OnNotify(std::uintptr_t /*value*/, qv::vks::Status& status) { status.SetSuccess(); }

}  // namespace skbrow
