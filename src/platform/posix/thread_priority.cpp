/*
 * Maps three priorities to nice values and back, with the kernel's thread id as the token.
 * Applying one returns 0 or the errno value.
 */
#include "platform/os/thread_priority.h"

#include <sys/resource.h>

#include <unistd.h>
#include <cerrno>

namespace vrbolan {

// Linux schedules threads by their nice value, set per thread id.
ThreadToken CurrentThreadToken() {
    return static_cast<ThreadToken>(::gettid());
}

// A thread id is a plain number, so there is nothing to give back.
void ReleaseThreadToken(ThreadToken) {}

namespace {

constexpr int kHighestNice = -5;
constexpr int kLowestNice = 10;

}  // namespace

std::int64_t ApplyThreadPriority(ThreadToken token, ThreadPriority priority) {
    const int nice = priority == ThreadPriority::kHighest  ? kHighestNice
                     : priority == ThreadPriority::kLowest ? kLowestNice
                                                           : 0;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(token), nice) == 0 ? 0 : errno;
}

// Compares ranges, so values set elsewhere map too: 12 is lowest, 3 normal, -7 highest.
ThreadPriority CurrentThreadPriority() {
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return nice >= kLowestNice    ? ThreadPriority::kLowest
           : nice <= kHighestNice ? ThreadPriority::kHighest
                                  : ThreadPriority::kNormal;
}

}  // namespace vrbolan
