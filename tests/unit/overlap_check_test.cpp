// A resumed body goes into the partial file only behind its matching overlap.
#include "transfer/rules/overlap_check.h"

#include <gtest/gtest.h>

#include "transfer/run/transfer_errors.h"

namespace vrbolan {
namespace {

class Collect : public OutputStream {
  public:
    void Write(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

// The body arrives in pieces that split the overlap anywhere.
TEST(OverlapCheck, WritesOnlyWhatFollowsAMatchingOverlap) {
    const std::string body = "TAIL-of-the-file|new bytes";
    for (std::size_t piece = 1; piece <= body.size(); ++piece) {
        Collect file;
        int matched = 0;
        OverlapCheck check(file, "TAIL-of-the-file|", [&] {
            EXPECT_TRUE(file.text.empty()) << "before the first new byte";
            ++matched;
        });
        for (std::size_t at = 0; at < body.size(); at += piece) {
            check.Write(body.data() + at, std::min(piece, body.size() - at));
        }
        EXPECT_EQ(file.text, "new bytes") << piece;
        EXPECT_EQ(matched, 1);
        EXPECT_TRUE(check.Matched());
    }
}

TEST(OverlapCheck, ADifferenceWritesNothing) {
    Collect file;
    bool matched = false;
    OverlapCheck check(file, "abcdef", [&] { matched = true; });
    check.Write("abc", 3);
    EXPECT_THROW(check.Write("dXf and more", 12), FileChangedError);
    EXPECT_TRUE(file.text.empty());
    EXPECT_FALSE(matched);
    EXPECT_FALSE(check.Matched());
}

TEST(OverlapCheck, ABodyThatEndsInsideTheOverlapProvesNothing) {
    Collect file;
    OverlapCheck check(file, "abcdef", [] {});
    check.Write("abc", 3);
    EXPECT_FALSE(check.Matched());
    check.Disarm();  // the answer starts the file anew instead
    check.Write("xyz", 3);
    EXPECT_EQ(file.text, "xyz");
    EXPECT_TRUE(check.Matched());
}

}  // namespace
}  // namespace vrbolan
