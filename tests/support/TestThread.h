#pragma once
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace citydrive::testing {

// A thread of a test. What it throws is kept and reported as a failure of
// the test when it is joined: an exception leaving a plain std::thread ends
// the whole test binary, and every test after it with it.
class TestThread {
  public:
    template <class Body>
    explicit TestThread(Body&& body) : failure_(std::make_shared<std::string>()) {
        thread_ = std::thread([failure = failure_, body = std::forward<Body>(body)]() mutable {
            try {
                body();
            } catch (const std::exception& error) {
                *failure = error.what();
            } catch (...) {
                *failure = "an exception of an unknown type";
            }
        });
    }
    TestThread(TestThread&&) = default;
    TestThread& operator=(TestThread&&) = delete;
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;
    ~TestThread() { Join(); }

    void Join() {
        if (thread_.joinable()) {
            thread_.join();
            if (!failure_->empty()) {
                ADD_FAILURE() << "a test thread threw: " << *failure_;
            }
        }
    }

  private:
    std::shared_ptr<std::string> failure_;
    std::thread thread_;
};

}  // namespace citydrive::testing
