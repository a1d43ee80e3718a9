#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vrbolan {

// One TCP connection (BSD sockets on Linux, Winsock 2 on Windows). Every
// wait is bounded by its time-out and watches `cancel`, a flag another thread
// may set; Interrupt() then ends a wait at once. Failures throw NetworkError.
class TcpConnection {
  public:
    TcpConnection();
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    void Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    void SendAll(std::string_view data, std::chrono::milliseconds timeout,
                 const std::atomic<bool>& cancel);
    // Up to `size` bytes, waiting at most `idle` for the first; 0 when the
    // peer has closed the connection.
    std::size_t Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                        const std::atomic<bool>& cancel);
    // True when nothing is waiting to be read and the peer has not closed:
    // the connection may carry another request.
    bool IsIdle() const;
    bool IsOpen() const;
    void Close();
    // Any thread: wakes a wait of the owning thread (which then sees `cancel`).
    void Interrupt();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vrbolan
