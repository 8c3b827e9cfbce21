#pragma once
#include <chrono>

namespace citydrive {

// Where the frame loop gets the length of each frame. The game never reads
// the wall clock for its own timing.
class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds of real time the frame that begins now stands for.
    virtual double NextFrameDelta() = 0;
};

// Fixed frame steps, as fast as the CPU allows: tests and the demo.
class SimulatedClock final : public Clock {
  public:
    explicit SimulatedClock(double frameSeconds = 1.0 / 60.0) : frameSeconds_(frameSeconds) {}
    double NextFrameDelta() override { return frameSeconds_; }
    double FrameSeconds() const { return frameSeconds_; }

  private:
    double frameSeconds_;
};

// The steady clock, paced to a target frame rate. A long stall (a debugger,
// a slow disk) is clamped so game time never leaps.
class RealClock final : public Clock {
  public:
    explicit RealClock(double targetFrameSeconds = 1.0 / 60.0, double maxDelta = 1.0 / 3.0);
    double NextFrameDelta() override;

  private:
    using clock = std::chrono::steady_clock;
    double target_;
    double maxDelta_;
    clock::time_point last_;
    bool first_ = true;
};

}  // namespace citydrive
