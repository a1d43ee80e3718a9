#include "platform/http/http_connection.h"

namespace vrbolan {

void HttpConnection::Connect(const HttpUrl& url, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& cancel) {
    Close();
    tcp_.Connect(url.host, url.port, timeout, cancel);
    if (url.secure) {
        tls_ = std::make_unique<TlsStream>(tcp_);
        try {
            tls_->Handshake(url.host, timeout, cancel);
        } catch (...) {
            Close();
            throw;
        }
    }
}

void HttpConnection::SendAll(std::string_view data, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& cancel) {
    if (tls_) {
        tls_->SendAll(data, timeout, cancel);
    } else {
        tcp_.SendAll(data, timeout, cancel);
    }
}

std::size_t HttpConnection::Receive(char* buffer, std::size_t size, std::chrono::milliseconds idle,
                                    const std::atomic<bool>& cancel) {
    return tls_ ? tls_->Receive(buffer, size, idle, cancel)
                : tcp_.Receive(buffer, size, idle, cancel);
}

bool HttpConnection::IsIdle() const {
    return tcp_.IsIdle() && !(tls_ && tls_->HasPending());
}

void HttpConnection::Close() {
    tls_.reset();
    tcp_.Close();
}

}  // namespace vrbolan
