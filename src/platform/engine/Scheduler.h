#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Routine.h"

namespace citydrive {

class Component;
using RoutineId = std::uint64_t;

// What runs later on behalf of a component: delayed calls, registered under
// a method's name, and routines. Both belong to their component: they never
// run once it is destroyed, and its routines end when it is deactivated.
class Scheduler {
  public:
    // The clock the waits are measured against.
    struct Now {
        double time = 0;          // scaled game time
        double unscaledTime = 0;  // unaffected by the time scale
        std::uint64_t frame = 0;
    };

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    void Invoke(Component& owner, std::string method, double due, std::function<void()> call);
    // Cancels the owner's calls of `method`, or all of them.
    void CancelInvoke(const Component& owner, std::optional<std::string_view> method);
    bool IsInvoking(const Component& owner, std::string_view method) const;

    // Registers the routine and runs it up to its first wait.
    RoutineId Start(Component& owner, Routine routine);
    // Ends one routine of the owner, or all of them. A routine that is
    // running right now ends when it next suspends.
    void Stop(const Component& owner, std::optional<RoutineId> id);

    // Calls that are due, earliest first; what is registered while they run
    // waits for the next pass.
    void RunDueCalls(const Now& now);
    // Resumes the routines whose wait is over; a routine never resumes in
    // the frame in which it suspended.
    void RunRoutines(const Now& now);
    // Forgets what belongs to destroyed components.
    void ForgetDestroyed();
    void Clear();

  private:
    struct DelayedCall {
        std::weak_ptr<Component> owner;
        const Component* ownerRaw;
        std::string method;
        double due;
        std::uint64_t sequence;
        std::function<void()> call;
        bool cancelled = false;
    };
    struct RunningRoutine {
        std::weak_ptr<Component> owner;
        const Component* ownerRaw;
        RoutineId id;
        Routine::handle_type handle;
        bool running = false;
        bool killed = false;
    };

    static bool ResumeReady(const Routine::promise_type& promise, const Now& now);
    void Resume(std::size_t index);

    std::vector<DelayedCall> delayedCalls_;
    std::uint64_t callSequence_ = 0;
    std::vector<RunningRoutine> routines_;
    RoutineId lastRoutineId_ = 0;
};

}  // namespace citydrive
