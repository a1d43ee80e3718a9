#include "transfer/run/connection.h"

#include <utility>

#include "platform/errors.h"
#include "transfer/run/connections.h"

namespace vrbolan {
namespace {

// A connection's body on its way into its part: ends the request with
// PartEnded where the part ends before the answer does.
class PartWriter : public OutputStream {
  public:
    PartWriter(Connections& all, int id, const std::int64_t& bodyEnd)
        : all_(all), id_(id), bodyEnd_(bodyEnd) {}
    void Write(const char* data, std::size_t size) override {
        all_.Write(id_, data, size, bodyEnd_);
    }

  private:
    Connections& all_;
    int id_;
    const std::int64_t& bodyEnd_;
};

}  // namespace

Connection::Connection(Connections& all, int id, HttpClient& client, ConnectionPolicy& policy)
    : all_(all), id_(id), client_(client), policy_(policy) {}

void Connection::Run(const std::function<bool()>& stop) {
    freshTry_ = true;
    while (const std::optional<Span> part = all_.TakePart(id_, client_, stop)) {
        Fetch(*part, stop);
    }
}

void Connection::Fetch(Span part, const std::function<bool()>& stop) {
    std::int64_t bodyEnd = -1;
    client_.onWorkBegin = [&] {
        bodyEnd = policy_.Judge(client_);
        all_.BodyBegins(id_, std::exchange(freshTry_, false));
    };
    client_.onWork = [this](std::int64_t) { all_.Progress(client_); };
    PartWriter writer(all_, id_, bodyEnd);
    const HttpRequest request = policy_.Ask(part);
    try {
        client_.Get(request, policy_.Body(writer));
    } catch (const PartEnded&) {
        // Another connection has the rest of this part. The bytes of the
        // last piece are counted, as the client reports only whole pieces.
        all_.Progress(client_);
        return;
    } catch (const NetworkError&) {
        // Closed on purpose to hand the part over: it may ask again.
        if (!all_.Reopen(id_, client_, stop)) {
            throw;
        }
        return;
    }
    policy_.Ended();
    const auto left = all_.Remaining(id_);
    if (!left || left->Length() <= 0) {
        return;
    }
    if (bodyEnd >= 0 && left->first >= bodyEnd) {
        return;  // it brought all it announced, less than asked: the rest is asked for
    }
    if (bodyEnd < 0 && all_.Size() < 0) {
        all_.EndsAt(left->first);  // an answer of unknown length ends with the file
        return;
    }
    // An answer without a length ends like a dropped connection.
    throw NetworkError("Spojení skončilo před koncem souboru.");
}

}  // namespace vrbolan
