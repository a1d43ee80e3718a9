#include "transfer/run/helper_policy.h"

#include "platform/errors.h"
#include "transfer/rules/answer_verdict.h"

namespace vrbolan {

HttpRequest HelperPolicy::Ask(Span part) {
    view_ = all_.ForHelpers();
    asked_ = part;
    return HttpRequest{view_.url, part.first, part.end - 1, std::nullopt, view_.validator};
}

std::int64_t HelperPolicy::Judge(const HttpClient& client) {
    const AnswerVerdict verdict =
        JudgeAnswer(client.LastResponse(), client.ResponseContentLength(),
                    {asked_.first, asked_.end - 1}, {view_.size, view_.validator}, Asker::kHelper);
    switch (verdict.kind) {
        case AnswerVerdict::Kind::kWrite:
            return verdict.bodyEnd;
        case AnswerVerdict::Kind::kChanged:
        case AnswerVerdict::Kind::kRangesIgnored:
            all_.HelpersOff();
            break;
        default:
            break;
    }
    throw BadResponseError("Server na souběžné spojení poslal jinou část souboru.");
}

}  // namespace vrbolan
