#pragma once

#include <cstdint>

#include "platform/toolkit/control.h"

namespace vrbolan {

// A progress bar with a signed 64-bit range. The position stays within
// minimum and maximum; a maximum below the minimum is ignored; a lower
// maximum pulls the position down with it.
class ProgressBar64 : public Control {
  public:
    using Control::Control;
    std::int64_t Min() const { return min_; }
    std::int64_t Max() const { return max_; }
    std::int64_t Position() const { return position_; }
    void SetMax(std::int64_t max);
    void SetPosition(std::int64_t position);

  private:
    std::int64_t min_ = 0;
    std::int64_t max_ = 100;
    std::int64_t position_ = 0;
};

// A plain horizontal bar gauge without a percentage text: a maximum below
// its minimum of 0 is a RangeError; the progress stays within 0 and the maximum.
class Gauge : public Control {
  public:
    using Control::Control;
    std::int32_t MaxValue() const { return max_; }
    void SetMaxValue(std::int32_t max);
    std::int32_t Progress() const { return progress_; }
    void SetProgress(std::int32_t progress);

  private:
    std::int32_t max_ = 100;
    std::int32_t progress_ = 0;
};

}  // namespace vrbolan
