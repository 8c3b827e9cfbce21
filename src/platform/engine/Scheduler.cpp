/*
 * Runs components' delayed calls and coroutines once the clock passed in says they are due. User
 * code can add entries in the middle of a pass, so the passes work by index, mark finished entries
 * (cancelled, or an empty handle) and erase them only at the end. Each entry has a weak pointer
 * that tells whether its owner still lives and a raw one used only for comparison. The scheduler
 * owns the handles of the routines it has started and must destroy each exactly once.
 */
#include "platform/engine/Scheduler.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

namespace {
// Game time is summed from frame steps; without a little slack a wait of
// exactly 7 s at 1/60 s frames would end one frame late.
constexpr double kTimeSlack = 1e-9;

// An owner counts as gone when it has been freed, and also when it is marked destroyed while
// something still holds it.
bool Gone(const std::weak_ptr<Component>& owner) {
    auto locked = owner.lock();
    return !locked || locked->IsDestroyed();
}
}  // namespace

Scheduler::~Scheduler() { Clear(); }

void Scheduler::Invoke(Component& owner, std::string method, double due,
                       std::function<void()> call) {
    delayedCalls_.push_back(DelayedCall{owner.weak_from_this(), &owner, std::move(method), due,
                                        ++callSequence_, std::move(call)});
}

void Scheduler::CancelInvoke(const Component& owner, std::optional<std::string_view> method) {
    // Entries are only marked, because a call made by RunDueCalls may cancel others, and erasing
    // here would upset the indexes that pass has collected.
    for (auto& call : delayedCalls_) {
        if (call.ownerRaw == &owner && (!method || call.method == *method)) {
            call.cancelled = true;
        }
    }
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view method) const {
    return std::any_of(delayedCalls_.begin(), delayedCalls_.end(), [&](const DelayedCall& call) {
        return !call.cancelled && call.ownerRaw == &owner && call.method == method &&
               !Gone(call.owner);
    });
}

void Scheduler::RunDueCalls(const Now& now) {
    if (delayedCalls_.empty()) {
        return;
    }
    const std::uint64_t passSequence = callSequence_;
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < delayedCalls_.size(); ++i) {
        const auto& call = delayedCalls_[i];
        if (!call.cancelled && call.sequence <= passSequence && call.due <= now.time + kTimeSlack) {
            due.push_back(i);
        }
    }
    // Equal due times fall back to registration order: calls registered with due times 5, 3 and 3
    // run as second, third, first.
    std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = delayedCalls_[a];
        const auto& y = delayedCalls_[b];
        return x.due != y.due ? x.due < y.due : x.sequence < y.sequence;
    });
    for (std::size_t index : due) {
        // careful: a call may register others, which moves the vector.
        auto& call = delayedCalls_[index];
        if (call.cancelled) {
            continue;  // cancelled by an earlier call of this pass
        }
        // Marked before it runs, so IsInvoking no longer counts it during the call, and the method
        // can register itself again as a new entry.
        call.cancelled = true;
        if (Gone(call.owner)) {
            continue;
        }
        // Moved to a local, since a registration made during the call can reallocate the vector
        // and would destroy the function while it runs.
        auto function = std::move(call.call);
        function();
    }
    std::erase_if(delayedCalls_, [](const DelayedCall& c) { return c.cancelled; });
}

bool Scheduler::ResumeReady(const Routine::promise_type& promise, const Now& now) {
    // A routine that suspended in frame 10 is first considered in frame 11, even if it waits for
    // zero seconds.
    if (promise.suspendFrame >= now.frame) {
        return false;
    }
    switch (promise.wait) {
        case Routine::WaitKind::NextFrame:
            return true;
        case Routine::WaitKind::GameTime:
            return now.time + kTimeSlack >= promise.resumeAt;
        case Routine::WaitKind::RealTime:
            return now.unscaledTime + kTimeSlack >= promise.resumeAt;
        case Routine::WaitKind::Condition:
            return !promise.condition || promise.condition();
    }
    return true;
}

RoutineId Scheduler::Start(Component& owner, Routine routine) {
    // On refusal the coroutine still belongs to `routine`, whose destructor frees it. Ids count
    // from 1, so 0 can stand for "not started".
    if (owner.IsDestroyed() || !owner.gameObject().activeInHierarchy()) {
        Log().warn("routine not started: \"{}\" is inactive", owner.gameObject().name());
        return 0;
    }
    Routine::handle_type handle = routine.Detach();
    if (!handle) {
        return 0;
    }
    const RoutineId id = ++lastRoutineId_;
    routines_.push_back(RunningRoutine{owner.weak_from_this(), &owner, id, handle});
    // The first step runs before the id is returned, so a routine without waits has already ended
    // by then.
    Resume(routines_.size() - 1);
    return id;
}

void Scheduler::Resume(std::size_t index) {
    Routine::handle_type handle = routines_[index].handle;
    routines_[index].running = true;
    handle.resume();
    // careful: the step may have started routines, which moves the vector.
    auto& entry = routines_[index];
    entry.running = false;
    if (handle.done() || entry.killed) {
        // The entry is emptied first: destroying the coroutine runs the destructors of its locals,
        // and one that calls Stop must not find the same handle again.
        entry.handle = {};
        handle.destroy();
    }
}

void Scheduler::Stop(const Component& owner, std::optional<RoutineId> id) {
    for (auto& entry : routines_) {
        if (entry.ownerRaw == &owner && entry.handle && (!id || entry.id == *id)) {
            // Only a suspended coroutine may be destroyed, so one in the middle of a step is
            // flagged and Resume destroys it when the step returns.
            if (entry.running) {
                entry.killed = true;
            } else {
                std::exchange(entry.handle, {}).destroy();
            }
        }
    }
}

void Scheduler::RunRoutines(const Now& now) {
    // The count is fixed up front: a routine started during this pass has already taken its first
    // step in Start and must wait for the next one.
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto& entry = routines_[i];
        if (!entry.handle) {
            continue;
        }
        if (Gone(entry.owner)) {
            std::exchange(entry.handle, {}).destroy();
            continue;
        }
        if (ResumeReady(entry.handle.promise(), now)) {
            Resume(i);
        }
    }
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

void Scheduler::ForgetDestroyed() {
    for (auto& entry : routines_) {
        // A routine in the middle of a step keeps its entry; RunRoutines destroys it in a later
        // pass if its owner is gone.
        if (entry.handle && !entry.running && Gone(entry.owner)) {
            std::exchange(entry.handle, {}).destroy();
        }
    }
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
    std::erase_if(delayedCalls_, [](const DelayedCall& c) { return Gone(c.owner); });
}

void Scheduler::Clear() {
    // A coroutine handle frees nothing by itself, so emptying the vector alone would leak the
    // coroutines. The counters run on, and old ids are not handed out again.
    for (auto& entry : routines_) {
        if (entry.handle) {
            std::exchange(entry.handle, {}).destroy();
        }
    }
    routines_.clear();
    delayedCalls_.clear();
}

}  // namespace citydrive
