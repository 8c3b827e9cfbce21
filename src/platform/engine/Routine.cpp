/*
 * Records in a coroutine's promise what it waits for and the frame it stopped in; nothing here
 * resumes it. Each co_await calls its await_suspend, which fills the promise for the scheduler to
 * check in later frames.
 */
#include "platform/engine/Routine.h"

#include <exception>

#include "platform/base/Log.h"
#include "platform/engine/Engine.h"

namespace citydrive {

void Routine::promise_type::unhandled_exception() noexcept {
    // A failing step ends its routine only; the frame goes on.
    try {
        // Rethrowing is how the exception's type is found out; the coroutine calls this from
        // inside its own catch handler.
        throw;
    } catch (const std::exception& e) {
        Log().error("routine ended by an exception: {}", e.what());
    } catch (...) {
        Log().error("routine ended by an unknown exception");
    }
}

namespace {
void Suspend(Routine::handle_type h, Routine::WaitKind kind, double resumeAt) {
    auto& promise = h.promise();
    promise.wait = kind;
    promise.resumeAt = resumeAt;
    promise.suspendFrame = Engine::Current().frameCount();
}
}  // namespace

void WaitForSeconds::await_suspend(Routine::handle_type h) const noexcept {
    // The deadline is absolute: a 7 s wait begun at time 12.5 stores 19.5.
    Suspend(h, Routine::WaitKind::GameTime, Engine::Current().time() + seconds);
}

void WaitForSecondsRealtime::await_suspend(Routine::handle_type h) const noexcept {
    Suspend(h, Routine::WaitKind::RealTime, Engine::Current().unscaledTime() + seconds);
}

void NextFrame::await_suspend(Routine::handle_type h) const noexcept {
    Suspend(h, Routine::WaitKind::NextFrame, 0);
}

void WaitUntil::await_suspend(Routine::handle_type h) noexcept {
    Suspend(h, Routine::WaitKind::Condition, 0);
    // await_ready has already tested the condition once, so one that holds at once never gets
    // here.
    h.promise().condition = std::move(condition);
}

}  // namespace citydrive
