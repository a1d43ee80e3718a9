// The race of a host's addresses on a virtual clock: which address starts
// when, which one wins, and how long a connect that nothing answers takes.
#include "platform/os/connect_race.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vrbolan {
namespace {

using std::chrono::milliseconds;

constexpr int kV6 = 6;
constexpr int kV4 = 4;
// Spent on the virtual clock, so a case that runs into it takes no real waiting.
constexpr milliseconds kTimeout{20000};

// How an address answers a connect: after `ms`, or never.
struct Address {
    int family;
    enum class Kind { kLive, kRefused, kSilent } kind;
    // With 0, a live or refused address answers inside Start itself, and Wait never reports it. A
    // silent address ignores the value.
    int ms = 0;
};
constexpr Address::Kind kLive = Address::Kind::kLive;
constexpr Address::Kind kRefused = Address::Kind::kRefused;
constexpr Address::Kind kSilent = Address::Kind::kSilent;

// The host's addresses behind the race's order, on a clock that moves only
// when the race waits.
class VirtualAttempts : public ConnectAttempts {
  public:
    explicit VirtualAttempts(std::vector<Address> addresses)
        : addresses_(std::move(addresses)), start_(Clock::now()), now_(start_) {
        std::vector<int> families;
        for (const Address& a : addresses_) {
            families.push_back(a.family);
        }
        // Maps the race's index to the position in addresses_. The race sees only its own index,
        // so whatever is recorded or compared by address goes through this.
        order_ = TakingTurns(families);
    }

    Clock::time_point Now() const override { return now_; }

    AttemptStart Start(std::size_t index) override {
        const Address& a = addresses_.at(order_.at(index));
        starts.emplace_back(order_[index], Elapsed());
        if (a.kind != kSilent && a.ms == 0) {
            return a.kind == kLive ? AttemptStart::kConnected : AttemptStart::kFailed;
        }
        // A silent attempt gets no entry in due_, so no Wait ever reports it and only the deadline
        // can end it.
        if (a.kind != kSilent) {
            due_[index] = now_ + milliseconds(a.ms);
        }
        return AttemptStart::kUnderWay;
    }

    // Moves the clock to the earliest answer due within the wait, or by the whole wait if none is,
    // and returns the race indexes that answer at that moment, each with whether it connected.
    // With an attempt due at 260 and the clock at 250, a wait of 100 ms ends at 260, not at 350.
    std::vector<std::pair<std::size_t, bool>> Wait(milliseconds wait) override {
        std::optional<Clock::time_point> next;
        for (const auto& [index, at] : due_) {
            if (at <= now_ + wait && (!next || at < *next)) {
                next = at;
            }
        }
        now_ = next.value_or(now_ + wait);
        std::vector<std::pair<std::size_t, bool>> ended;
        for (auto it = due_.begin(); it != due_.end();) {
            // Equality is enough, since the clock stops at the earliest due time and never passes
            // one. Attempts due at the same moment are all returned by the same call.
            if (it->second == now_) {
                ended.emplace_back(it->first, addresses_[order_[it->first]].kind == kLive);
                it = due_.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }

    // The address (as the resolver listed it) the race's index stands for.
    std::size_t AddressOf(std::size_t index) const { return order_.at(index); }
    long Elapsed() const {
        return static_cast<long>(std::chrono::duration_cast<milliseconds>(now_ - start_).count());
    }

    std::vector<std::pair<std::size_t, long>> starts;  // address, ms after the race began

  private:
    std::vector<Address> addresses_;
    std::vector<std::size_t> order_;
    // Has to stay declared before now_, which is initialised from it.
    Clock::time_point start_;
    Clock::time_point now_;
    std::map<std::size_t, Clock::time_point> due_;  // the attempts that will answer
};

TEST(ConnectRace, TheFamiliesTakeTurnsInTheResolversOrder) {
    EXPECT_EQ(TakingTurns({kV6, kV6, kV6, kV4, kV4}), (std::vector<std::size_t>{0, 3, 1, 4, 2}));
    // The family of the first address listed leads, even when the other has more addresses. Once a
    // family runs out, the rest follow in their own order.
    EXPECT_EQ(TakingTurns({kV4, kV6, kV6}), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(TakingTurns({kV4, kV4}), (std::vector<std::size_t>{0, 1}));
}

// The expected times follow from two rules: the next address starts 250 ms after the last start,
// or at once when an attempt fails. In the case with the refusal after 50 ms, the second address
// starts at 250 and fails at 300, the third starts at 300 and connects at 310.
TEST(ConnectRace, TheFirstAddressToConnectWinsAndASilentOneCostsOneDelay) {
    struct Case {
        const char* name;
        std::vector<Address> addresses;
        std::vector<std::pair<std::size_t, long>> starts;  // address, ms
        std::optional<std::size_t> winner;                 // address
        long endsAt;                                       // ms
        // Tells the two ways of having no winner apart: the deadline passed, or every address
        // failed before it.
        bool timedOut = false;
    };
    // At most 64 attempts under way: the rest wait for a place that never
    // comes free.
    const auto mostAtOnce = [] {
        std::vector<std::pair<std::size_t, long>> starts;
        // The last of the 64 starts comes at 63 * 250 = 15750 ms, and a 65th would be due at
        // 16000, still before the 20000 ms deadline. So it is the limit that ends the list, not
        // the time-out.
        for (std::size_t i = 0; i < kMostAttemptsAtOnce; ++i) {
            starts.emplace_back(i, static_cast<long>(i) * 250);
        }
        return starts;
    }();
    const Case cases[] = {
        {"silent, live", {{kV6, kSilent}, {kV4, kLive, 10}}, {{0, 0}, {1, 250}}, 1, 260},
        {"refused, live: the next starts at once",
         {{kV6, kRefused, 5}, {kV4, kLive, 10}},
         {{0, 0}, {1, 5}},
         1,
         15},
        {"refused at once, live", {{kV6, kRefused}, {kV4, kLive, 10}}, {{0, 0}, {1, 0}}, 1, 10},
        {"live, silent: the second is never tried",
         {{kV6, kLive, 10}, {kV4, kSilent}},
         {{0, 0}},
         0,
         10},
        {"silent, silent: one time-out for both",
         {{kV6, kSilent}, {kV4, kSilent}},
         {{0, 0}, {1, 250}},
         std::nullopt,
         20000,
         true},
        {"two silent IPv6, then live IPv4: the families take turns",
         {{kV6, kSilent}, {kV6, kSilent}, {kV4, kLive, 10}},
         {{0, 0}, {2, 250}},
         2,
         260},
        {"one live address", {{kV4, kLive, 10}}, {{0, 0}}, 0, 10},
        {"one silent address", {{kV4, kSilent}}, {{0, 0}}, std::nullopt, 20000, true},
        {"every address refused: no time-out to wait for",
         {{kV6, kRefused, 3}, {kV4, kRefused, 2}},
         {{0, 0}, {1, 3}},
         std::nullopt,
         5},
        {"a slow first address keeps going and wins over a later one",
         {{kV6, kLive, 400}, {kV4, kLive, 300}},
         {{0, 0}, {1, 250}},
         0,
         400},
        {"a refusal while another is under way starts the next at once",
         {{kV6, kSilent}, {kV4, kRefused, 50}, {kV6, kLive, 10}},
         {{0, 0}, {1, 250}, {2, 300}},
         2,
         310},
        {"a hundred silent addresses", std::vector<Address>(100, Address{kV4, kSilent}), mostAtOnce,
         std::nullopt, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because the clock, the starts and the pending answers carry
        // over from one race to the next.
        VirtualAttempts attempts(c.addresses);
        const RaceResult result =
            RaceConnects(attempts, c.addresses.size(), attempts.Now() + kTimeout);
        EXPECT_EQ(attempts.starts, c.starts);
        // The winner comes back as the race's index and is turned into an address first. For two
        // IPv6 addresses followed by an IPv4 one the order is 0, 2, 1, so race index 1 is address
        // 2.
        EXPECT_EQ(result.winner ? std::optional(attempts.AddressOf(*result.winner)) : std::nullopt,
                  c.winner);
        EXPECT_EQ(attempts.Elapsed(), c.endsAt);
        EXPECT_EQ(result.timedOut, c.timedOut);
    }
}

}  // namespace
}  // namespace vrbolan
