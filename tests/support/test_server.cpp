#include "support/test_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

#include "platform/text/utf.h"

namespace vrbolan::testing {
namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> TestRequest::Header(std::string_view name) const {
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at + 2);
        const std::string_view line(head.data() + at + 2,
                                    (end == std::string::npos ? head.size() : end) - at - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && SameNoCase(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
        at = end;
    }
    return std::nullopt;
}

Answer& Answer::Send(std::string bytes) {
    steps.push_back({Step::Kind::kSend, std::move(bytes), 0});
    return *this;
}

Answer& Answer::Wait(int ms) {
    steps.push_back({Step::Kind::kWait, {}, ms});
    return *this;
}

Answer& Answer::Close() {
    steps.push_back({Step::Kind::kClose, {}, 0});
    return *this;
}

Answer& Answer::Reset() {
    steps.push_back({Step::Kind::kReset, {}, 0});
    return *this;
}

std::string Reply(int status, std::string_view body, std::string_view headers) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TestServer::TestServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = net::Listen(port_);
    if (listener_ == net::kInvalid) {
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
    stop_.store(true);
    {
        std::lock_guard lock(mutex_);
        for (const auto socket : open_) {
            net::Shutdown(socket);
        }
    }
    acceptor_.join();
    for (auto& t : threads_) {
        t.join();
    }
    net::Close(listener_);
}

std::string TestServer::Base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::u16string TestServer::Url(std::string_view target) const {
    return Utf8ToUtf16(Base() + std::string(target));
}

std::vector<TestRequest> TestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestServer::ClosedBefore(int connection) const {
    std::lock_guard lock(mutex_);
    for (int earlier = 1; earlier < connection; ++earlier) {
        if (!closed_.contains(earlier)) {
            return false;
        }
    }
    return true;
}

void TestServer::AcceptLoop() {
    while (!stop_.load()) {
        const net::Handle socket = net::Accept(listener_, 50);
        if (socket == net::kInvalid) {
            continue;
        }
        ++connections_;
        std::lock_guard lock(mutex_);
        open_.push_back(socket);
        threads_.emplace_back([this, socket] { Serve(socket); });
    }
}

// Ends early when the server stops or the client goes (a client that
// closed in the middle of an answer is not counted as served for long).
bool TestServer::Pause(int ms, net::Handle socket) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        if (net::PeerGone(socket, static_cast<int>(std::min<std::int64_t>(left.count(), 20)))) {
            return false;
        }
    }
    return false;
}

void TestServer::Serve(net::Handle socket) {
    const int connection = ++served_;
    std::string pending;
    bool open = true;
    bool reset = false;
    char buffer[16 * 1024];
    while (open && !stop_.load()) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            const long n = net::Receive(socket, buffer, sizeof buffer, 50);
            if (n == -1) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        TestRequest request;
        request.connection = connection;
        request.head = pending.substr(0, end);
        pending.erase(0, end + 4);
        const std::size_t sp1 = request.head.find(' ');
        const std::size_t sp2 = request.head.find(' ', sp1 + 1);
        request.method = request.head.substr(0, sp1);
        request.target = request.head.substr(sp1 + 1, sp2 - sp1 - 1);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        ++answering_;
        const Answer answer = handler_(request);
        for (const auto& step : answer.steps) {
            if (!open || stop_.load()) {
                break;
            }
            switch (step.kind) {
                case Answer::Step::Kind::kSend:
                    open = net::SendAll(socket, step.bytes, stop_);
                    break;
                case Answer::Step::Kind::kWait:
                    open = Pause(step.ms, socket);
                    break;
                case Answer::Step::Kind::kClose:
                    open = false;
                    break;
                case Answer::Step::Kind::kReset:
                    open = false;
                    reset = true;
                    break;
            }
        }
        --answering_;
    }
    std::lock_guard lock(mutex_);
    open_.erase(std::find(open_.begin(), open_.end(), socket));
    net::Close(socket, reset);
    closed_.insert(connection);
}

}  // namespace vrbolan::testing
