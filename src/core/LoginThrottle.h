#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace land::core {

// Refusals in a row hold the next login off for longer and longer, so passwords cannot be tried
// at the program's speed. A success starts the count again. Nothing here waits: the login form
// keeps its event loop running and holds its OK back until `remaining()` is over, and a login
// asked for before then is refused without being tried. The clock can be replaced, so tests
// see the holds without waiting.
class LoginThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    LoginThrottle() : now_(&std::chrono::steady_clock::now) {}

    void setClock(Clock clock) { now_ = clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now); }

    // The hold after the n-th refusal in a row: half a second, doubling, at most half a minute.
    static std::chrono::milliseconds delayAfter(int failures)
    {
        if (failures <= 0) return std::chrono::milliseconds(0);
        const int doublings = std::min(failures - 1, 6);
        return std::min(std::chrono::milliseconds(500 << doublings), kLongest);
    }

    void refused() { heldUntil_ = now_() + delayAfter(++failures_); }
    void succeeded()
    {
        failures_ = 0;
        heldUntil_ = {};
    }
    int failures() const { return failures_; }

    // How long the next login is still held off; zero when it may be tried.
    std::chrono::milliseconds remaining() const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(heldUntil_ - now_());
        return std::max(left, std::chrono::milliseconds(0));
    }

    static constexpr std::chrono::milliseconds kLongest{30000};

private:
    Clock now_;
    int failures_ = 0;
    TimePoint heldUntil_{};
};

} // namespace land::core
