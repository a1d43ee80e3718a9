#pragma once

#include "transfer/run/connection.h"
#include "transfer/run/connections.h"

namespace vrbolan {

// A helper connection asks for closed ranges of the version on disk only
// (If-Match), from where the first connection was answered. An answer of
// another version, or the whole file instead of a range, ends the helpers
// for the run: the first connection's version is the one downloaded.
class HelperPolicy : public ConnectionPolicy {
  public:
    explicit HelperPolicy(Connections& all) : all_(all) {}

    HttpRequest Ask(Span part) override;
    std::int64_t Judge(const HttpClient& client) override;

  private:
    Connections& all_;
    Connections::HelperView view_;
    Span asked_;
};

}  // namespace vrbolan
