#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_socket.h"

namespace vrbolan::testing {

struct TestRequest {
    std::string method;
    std::string target;
    std::string head;    // the request line and headers as received
    int connection = 0;  // which of the server's connections it came on, from 1

    std::optional<std::string> Header(std::string_view name) const;
};

// What the server does for one request, step by step.
class Answer {
  public:
    struct Step {
        enum class Kind { kSend, kWait, kClose, kReset } kind;
        std::string bytes;
        int ms = 0;
    };

    Answer& Send(std::string bytes);
    Answer& Wait(int ms);
    Answer& Close();  // orderly end of the connection
    Answer& Reset();  // the connection is reset

    std::vector<Step> steps;
};

// "HTTP/1.1 <status> X\r\n<headers>Content-Length: n\r\n\r\n<body>".
std::string Reply(int status, std::string_view body, std::string_view headers = "");

// A scriptable HTTP server on 127.0.0.1 with a port of its own, in this
// process. Each connection is served on its own thread; requests on one
// connection are answered in turn (keep-alive) until an answer closes it.
// Everything stops when the object goes, also in the middle of an answer.
class TestServer {
  public:
    using Handler = std::function<Answer(const TestRequest&)>;

    explicit TestServer(Handler handler);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Base() const;  // "http://127.0.0.1:port"
    std::u16string Url(std::string_view target) const;
    std::vector<TestRequest> Requests() const;
    int Connections() const { return connections_.load(); }
    // Requests being answered now, the one whose handler runs included. An
    // answer ends when its last step is done or the client has gone.
    int Answering() const { return answering_.load(); }
    // Every connection that came before this one has closed.
    bool ClosedBefore(int connection) const;

  private:
    void AcceptLoop();
    void Serve(net::Handle socket);
    bool Pause(int ms, net::Handle socket);

    Handler handler_;
    net::Handle listener_ = net::kInvalid;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> served_{0};
    std::atomic<int> answering_{0};
    mutable std::mutex mutex_;
    std::vector<TestRequest> requests_;
    std::vector<net::Handle> open_;
    std::set<int> closed_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace vrbolan::testing
