// A TCP socket over Windows Sockets, owned by exactly one object (move-only). The handle is kept
// as an integer so that this header stays free of winsock2.h and windows.h.
//
// Thread use: one thread may block in Receive while another sends, and any thread may call
// Shutdown, which ends every blocked call (it cancels the socket's pending I/O: a shutdown alone
// does not wake a blocked receive). WaitReadable waits in slices of kSliceMs and sees a shutdown
// at the next slice. The handle is closed only by the destructor (or Close), which the
// owner runs after every thread using the socket has finished. Failure codes are HRESULTs, as
// CodeFromSocketError.h maps them.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>

namespace transport {

// An IPv4 endpoint: the address as in_addr.s_addr (its bytes in memory are the address in
// network order) and the port as a plain number.
struct Endpoint {
    std::uint32_t ipv4 = 0;
    std::uint16_t port = 0;
};

// The loopback address 127.0.0.1 in the form above.
std::uint32_t LoopbackAddress();

// Starts Windows Sockets once per process; false when it cannot be started.
bool EnsureWinsock();

class TcpSocket {
public:
    static constexpr std::uint32_t kSliceMs = 50;

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects within timeoutMs. On failure the result is not Valid() and code holds the reason.
    static TcpSocket Connect(const Endpoint& to, std::uint32_t timeoutMs, std::int32_t& code);
    // Starts a non-blocking connect: a socket left non-blocking, with pending true while the
    // connect is under way (it is done when the socket turns writable or fails; FinishConnect then
    // says how it went). Not Valid() with code set when it failed at once.
    static TcpSocket StartConnect(const Endpoint& to, bool& pending, std::int32_t& code);
    // How a connect StartConnect left pending ended, once a wait saw the socket writable (or in
    // error): 0 when connected.
    std::int32_t FinishConnect(bool writable);
    // Listens on at (port 0 picks a free port).
    static TcpSocket Listen(const Endpoint& at, std::int32_t& code);

    bool Valid() const { return handle_ != kInvalid; }
    // A connection already waiting, without blocking: not Valid() with code 0 when none waits,
    // with the failure code otherwise (also after Shutdown or Close). The connection blocks.
    TcpSocket TryAccept(std::int32_t& code);

    // Sends every byte (blocking). 0 or a failure code.
    std::int32_t SendAll(const std::uint8_t* data, std::size_t size);
    // Receives up to size bytes: the count, 0 when the peer closed, -1 on failure (code set).
    long Receive(std::uint8_t* data, std::size_t size, std::int32_t& code);
    // Waits until Receive would not block: 1 readable, 0 time-out, -1 failure or shut down.
    int WaitReadable(std::uint32_t timeoutMs);
    // Waits until a send would not block: 1 writable, 0 time-out, -1 failure or shut down.
    int WaitWritable(std::uint32_t timeoutMs);

    // Non-blocking use, as the I/O loop (IoLoop.h) serves the socket. 0 or a failure code.
    std::int32_t SetNonBlocking();
    // Back to blocking calls, as every other user of a socket expects.
    std::int32_t SetBlocking();
    // What a non-blocking send takes at once: the count (0 when TCP takes nothing now), or -1 on
    // failure (code set).
    long TrySend(const std::uint8_t* data, std::size_t size, std::int32_t& code);
    // What a non-blocking receive finds: the count, 0 when the peer closed, -1 on failure (code
    // set), kWouldBlock when nothing has arrived.
    static constexpr long kWouldBlock = -2;
    long TryReceive(std::uint8_t* data, std::size_t size, std::int32_t& code);
    // The handle, for the I/O loop's wait.
    std::uintptr_t Handle() const { return handle_; }

    // Ends both directions; calls blocked on other threads return, and later ones fail at once.
    void Shutdown();
    // Makes the next close reset the connection instead of closing it gracefully.
    void SetAbortiveClose();
    void Close();

    bool LocalEndpoint(Endpoint& out) const;
    bool PeerEndpoint(Endpoint& out) const;

private:
    static constexpr std::uintptr_t kInvalid = ~static_cast<std::uintptr_t>(0);
    explicit TcpSocket(std::uintptr_t handle)
        : handle_(handle)
    {
    }
    // 1 ready, 0 time-out, -1 failure or shut down.
    int WaitFor(bool write, std::uint32_t timeoutMs);
    // The accepted handle made blocking and without delay.
    static TcpSocket Accepted(std::uintptr_t handle, std::int32_t& code);
    std::uintptr_t handle_ = kInvalid;
    std::atomic<bool> shutDown_{false};
};

}  // namespace transport
