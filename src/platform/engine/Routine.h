#pragma once
#include <coroutine>
#include <functional>
#include <utility>

namespace citydrive {

// A timed sequence: a coroutine that waits in game seconds between steps.
// It belongs to the component that started it and ends with that
// component's object (destroyed or deactivated). A routine that is killed
// never reaches its last line, so clean-up belongs in scope guards.
class Routine {
  public:
    enum class WaitKind { NextFrame, GameTime, RealTime, Condition };

    struct promise_type {
        WaitKind wait = WaitKind::NextFrame;
        double resumeAt = 0;
        std::function<bool()> condition;
        // Frame in which the routine last suspended; it never resumes in the
        // same frame.
        unsigned long long suspendFrame = 0;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Started by Component::StartCoroutine, which runs it to its first wait.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using handle_type = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Release();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Release(); }

    // Hands the coroutine over to the scheduler.
    handle_type Detach() { return std::exchange(handle_, {}); }

  private:
    explicit Routine(handle_type handle) : handle_(handle) {}
    void Release() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    handle_type handle_;
};

// co_await WaitForSeconds{7}: resumes in the first frame at least 7 scaled
// game seconds later.
struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::handle_type h) const noexcept;
    void await_resume() const noexcept {}
};

// Like WaitForSeconds, but unaffected by the time scale.
struct WaitForSecondsRealtime {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::handle_type h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the next frame's routine pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::handle_type h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the first routine pass in which the condition holds.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::handle_type h) noexcept;
    void await_resume() const noexcept {}
};

}  // namespace citydrive
