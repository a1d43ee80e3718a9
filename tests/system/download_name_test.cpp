// The name a download gets from the network, on its way through the
// transfer to its final name: the partial file and the final file carry
// the same safe name, taken from the address or the software name before
// the download starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/utf.h"
#include "support/scratch_dir.h"
#include "support/served_file.h"
#include "support/transfer_rig.h"
#include "transfer/disk/file_names.h"
#include "transfer/disk/partial_file.h"

namespace vrbolan {
namespace {

using testing::ScratchDir;
using testing::ServedFile;
using testing::TestRequest;
using testing::TestServer;

struct NameCase {
    std::u16string target;  // after the server's address
    std::u16string softwareName;
    std::u16string name;
};

TEST(DownloadName, ThePartialAndTheFinalFileCarryTheSafeName) {
    const std::string content = testing::RandomContent(3000, 7);
    TestServer server(
        [&](const TestRequest& r) { return ServedFile{.content = content}.Respond(r); });
    const NameCase cases[] = {
        // Windows refuses "?": the partial file could never be created.
        {u"/get?file=setup.exe", u"Demo App 1.0", u"get_file=setup.exe"},
        {u"/dl/invoice_\u202Efdp.exe", u"", u"invoice_fdp.exe"},
        // A folder address: not a hidden ".temp" that can never be renamed.
        {u"/dl/", u"Demo: App 1.0", u"Demo_ App 1.0"},
        {u"/dl/", u"", u"stažený soubor"},
    };
    for (const auto& c : cases) {
        const std::string target = Utf16ToUtf8(c.target);
        ScratchDir dir;
        testing::TransferRig rig(dir.Text());
        rig.session.SoftwareName.Set(c.softwareName);
        rig.Run(server.Url("") + c.target);
        ASSERT_EQ(rig.session.Outcome.load(), TransferOutcome::kComplete)
            << target << ": " << Utf16ToUtf8(rig.session.OutcomeReason.Get());
        const std::u16string partial = rig.session.TempFilePath.Get();
        EXPECT_EQ(partial, dir.Text() + u"\\" + c.name + u".temp") << target;
        PartialFile::RenameToFinal(partial, FinalFilePath(rig.session));
        EXPECT_EQ(testing::ReadWholeFile(dir.Fs() / std::filesystem::path(c.name)), content)
            << target;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Fs()),
                                std::filesystem::directory_iterator()),
                  1)
            << target << ": only the final file";
    }
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/get?file=setup.exe") << "the address as it came";
}

}  // namespace
}  // namespace vrbolan
