#pragma once

#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>

namespace land::core {

// Refusals in a row make one program wait longer and longer before it answers again, so
// passwords cannot be tried at the program's speed. A success starts the count again. The
// sleeper can be replaced, so tests see the waits without waiting.
class LoginThrottle {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    LoginThrottle() : sleep_(&sleepFor) {}

    void setSleeper(Sleeper sleeper) { sleep_ = sleeper ? std::move(sleeper) : Sleeper(&sleepFor); }

    // The wait after the n-th refusal in a row: half a second, doubling, at most half a minute.
    static std::chrono::milliseconds delayAfter(int failures)
    {
        if (failures <= 0) return std::chrono::milliseconds(0);
        const int doublings = std::min(failures - 1, 6);
        return std::min(std::chrono::milliseconds(500 << doublings), kLongest);
    }

    void refused() { sleep_(delayAfter(++failures_)); }
    void succeeded() { failures_ = 0; }
    int failures() const { return failures_; }

    static constexpr std::chrono::milliseconds kLongest{30000};

private:
    static void sleepFor(std::chrono::milliseconds ms) { QThread::msleep(static_cast<unsigned long>(ms.count())); }

    Sleeper sleep_;
    int failures_ = 0;
};

} // namespace land::core
