// What the engine's long work calls now and then while it runs without the
// interpreter lock (see unlocked_work.hpp). A call is cheap: only once about
// 20 ms have passed since the last retake does it take the lock back, so that
// the signal handlers run (Ctrl+C), and it throws when one of them raised.
// Not pyx::checkpoint (common/checkpoint.hpp): that one runs with the lock
// held and calls into Python every time. Pure C++, for the solvers.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace quindle::odds {

class LockRetakeEvery20ms {
public:
    static constexpr std::chrono::milliseconds period{20};

    // `retake` takes the lock, runs the handlers and lets the lock go again;
    // it throws to stop the work.
    explicit LockRetakeEvery20ms(std::function<void()> retake) : retake_(std::move(retake)) {}

    LockRetakeEvery20ms(const LockRetakeEvery20ms&) = delete;
    LockRetakeEvery20ms& operator=(const LockRetakeEvery20ms&) = delete;

    void operator()() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < period) return;
        last_ = now;
        retake_();
    }

private:
    std::function<void()> retake_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace quindle::odds
