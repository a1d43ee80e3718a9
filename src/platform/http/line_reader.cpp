#include "platform/http/line_reader.h"

#include "platform/errors.h"

namespace vrbolan {

std::size_t LineReader::Take(std::string_view data) {
    if (complete_) {
        buffer_.clear();
        complete_ = false;
    }
    const std::size_t lf = data.find('\n');
    const std::size_t take = lf == std::string_view::npos ? data.size() : lf + 1;
    if (buffer_.size() + take > maxLine_ + 2) {  // more than the line and its CR LF
        throw BadResponseError("Server poslal příliš dlouhý řádek.");
    }
    buffer_.append(data.substr(0, take));
    complete_ = lf != std::string_view::npos;
    // Without its end a line may still hold one CR that is not part of it.
    if (complete_ ? Line().size() > maxLine_ : buffer_.size() > maxLine_ + 1) {
        throw BadResponseError("Server poslal příliš dlouhý řádek.");
    }
    return take;
}

std::string_view LineReader::Line() const {
    std::string_view line(buffer_);
    line.remove_suffix(1);  // "\n"
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace vrbolan
