#pragma once

#include <cstdint>
#include <functional>

#include "platform/http/http_client.h"
#include "platform/os/output_stream.h"
#include "transfer/rules/range_plan.h"

namespace vrbolan {

class Connections;

// What tells one connection from another: how it asks for a part and what
// it makes of the answer. The first connection learns the file's size and
// version, may start the file again and compares bytes where no validator
// is; a helper asks only for the version on disk.
class ConnectionPolicy {
  public:
    virtual ~ConnectionPolicy() = default;
    // The request for `part`.
    virtual HttpRequest Ask(Span part) = 0;
    // The answer's head is in, no byte of its body written: the file offset
    // its body may not pass (-1: nothing bounds it). Throws to fail the try.
    virtual std::int64_t Judge(const HttpClient& client) = 0;
    // What the body goes through on its way to the part (the first
    // connection compares the bytes it asked for again).
    virtual OutputStream& Body(OutputStream& part) { return part; }
    // The answer ended cleanly: throws when it did not bring what it had to.
    virtual void Ended() {}
};

// One connection of a download and the loop that every connection runs:
// take a part, ask for it, judge the answer, write it through the plan,
// recover from a request closed to hand its part over, and give back what
// it did not fetch. Failures pass on to the caller, which decides (the
// first connection tries again by the retry schedule, a helper ends).
class Connection {
  public:
    Connection(Connections& all, int id, HttpClient& client, ConnectionPolicy& policy);

    // Fetches parts until none is left for it or `stop` says so. Each run
    // is a try, whose first body the speed is reckoned from.
    void Run(const std::function<bool()>& stop);
    // One request for `part`.
    void Fetch(Span part, const std::function<bool()>& stop);

  private:
    Connections& all_;
    const int id_;
    HttpClient& client_;
    ConnectionPolicy& policy_;
    bool freshTry_ = true;  // no body came yet in this try
};

}  // namespace vrbolan
