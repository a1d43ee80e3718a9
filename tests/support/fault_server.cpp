// fault-server FILE DIR cuts COUNT SEED
// fault-server FILE DIR silent
// fault-server FILE DIR trickle TAG
// fault-server FILE DIR busy SECONDS
//
// A file server on 127.0.0.1 for black-box tests of the tools. "cuts" serves
// FILE with its ETag, HEAD, ranges and If-Range, but ends the connection at
// COUNT places in the file chosen at random from SEED, each once, before
// the body's end. "silent" takes every request and never answers. "trickle"
// serves FILE as it is at each request (so a test may replace it), whole
// and with ranges, at about 2 MB/s; its ETag is TAG and a hash of the
// content, or there is no validator at all for "none". "busy" answers the
// first GET with 503 and Retry-After: SECONDS, and then serves FILE. The port
// goes to DIR/port, one line per request to DIR/log; the server ends when
// DIR/done appears, or after ten minutes.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/test_server.h"

namespace {

using namespace vrbolan::testing;

std::set<std::int64_t> CutPlaces(std::int64_t size, int count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> place(1, size - 1);
    std::set<std::int64_t> places;
    while (static_cast<int>(places.size()) < count) {
        places.insert(place(random));
    }
    return places;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool cuts = args.size() == 5 && args[2] == "cuts";
    const bool trickle = args.size() == 4 && args[2] == "trickle";
    const bool busy = args.size() == 4 && args[2] == "busy";
    if (!cuts && !trickle && !busy && !(args.size() == 3 && args[2] == "silent")) {
        std::cerr << "usage: fault-server FILE DIR cuts COUNT SEED | fault-server FILE DIR silent"
                     " | fault-server FILE DIR trickle TAG | fault-server FILE DIR busy SECONDS\n";
        return 2;
    }
    const std::string tag = trickle && args[3] != "none" ? args[3] : "";
    const ServedFile file{.content = trickle ? std::string() : ReadWholeFile(args[0]),
                          .etag = "\"fault-server\""};
    const std::filesystem::path dir = args[1];
    const std::set<std::int64_t> places =
        cuts ? CutPlaces(static_cast<std::int64_t>(file.content.size()), std::stoi(args[3]),
                         static_cast<unsigned>(std::stoul(args[4])))
             : std::set<std::int64_t>{};
    bool refused = false;
    std::mutex mutex;
    std::ofstream log(dir / "log");
    TestServer server([&](const TestRequest& r) {
        const std::int64_t from = RangeStart(r);
        const auto next = places.upper_bound(from);
        std::lock_guard lock(mutex);
        log << r.method << " from=" << from << " if-range=" << r.Header("If-Range").value_or("-");
        if (const auto ifMatch = r.Header("If-Match")) {
            log << " if-match=" << *ifMatch;
        }
        if (trickle) {
            ServedFile now{.content = ReadWholeFile(args[0])};
            if (!tag.empty()) {
                now.etag =
                    "\"" + tag + "-" + std::to_string(std::hash<std::string>{}(now.content)) + "\"";
            }
            log << " etag=" << (now.etag.empty() ? "-" : now.etag) << std::endl;
            return Paced(now.Respond(r), 64 * 1024, 30);
        }
        if (busy && r.method == "GET" && !refused) {
            refused = true;
            log << " busy" << std::endl;
            return Answer().Send(Reply(503, "busy", "Retry-After: " + args[3] + "\r\n"));
        }
        if (!cuts && !busy) {
            log << " silent" << std::endl;
            return Answer().Wait(600000);
        }
        if (r.method == "GET" && next != places.end()) {
            log << " cut=" << *next << std::endl;
            return file.Respond(r, static_cast<std::size_t>(*next - from));
        }
        log << " whole" << std::endl;
        return file.Respond(r);
    });
    std::ofstream(dir / "port.new") << server.Port() << "\n";
    std::filesystem::rename(dir / "port.new", dir / "port");
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!std::filesystem::exists(dir / "done") && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
