#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/base/Log.h"
#include "platform/http/HttpError.h"
#include "platform/http/PromiseState.h"

namespace citydrive {

class HttpClient;

// The outcome of one request: a success continuation (Then) and a failure
// continuation (Catch). The failure continuation also runs when the success
// continuation throws. Both run only inside HttpClient::pump().
template <class T>
class Promise {
  public:
    using Success = std::function<void(T&)>;
    using Failure = std::function<void(const HttpError&)>;

    Promise() : state_(std::make_shared<State>()) {}

    Promise Then(Success onSuccess) {
        state_->onSuccess = std::move(onSuccess);
        state_->Attached();
        return *this;
    }

    // A sink, moved into the state: clang-tidy does not see a move into a
    // member of the template's state and asks for a const reference.
    Promise Catch(Failure onFailure) {  // NOLINT(performance-unnecessary-value-param)
        state_->onFailure = std::move(onFailure);
        state_->Attached();
        return *this;
    }

  private:
    friend class HttpClient;

    // Settle the promise and run what is attached; inside pump() only.
    void Resolve(T value) {
        state_->value = std::move(value);
        state_->settled = true;
        state_->Deliver();
    }

    // A sink, as in Catch.
    void Fail(HttpError error) {  // NOLINT(performance-unnecessary-value-param)
        state_->error = std::move(error);
        state_->settled = true;
        state_->Deliver();
    }

    std::shared_ptr<PromiseState> StateForClient() const { return state_; }

    struct State : PromiseState {
        Success onSuccess;
        Failure onFailure;
        std::optional<T> value;
        std::optional<HttpError> error;
        bool settled = false;
        bool successRan = false;
        bool failureRan = false;

        void Attached() {
            if (settled) {
                ScheduleLate();
            }
        }

        void Deliver() override {
            if (value && onSuccess && !successRan) {
                successRan = true;
                // a copy: the continuation may attach a new one while it runs
                const Success run = onSuccess;
                try {
                    run(*value);
                } catch (const std::exception& e) {
                    error = HttpError{e.what(), 0, "", {}};
                } catch (...) {
                    error = HttpError{"the success continuation failed", 0, "", {}};
                }
            }
            if (error && onFailure && !failureRan) {
                failureRan = true;
                const Failure run = onFailure;
                try {
                    run(*error);
                } catch (const std::exception& e) {
                    // a failure never propagates past its continuation
                    Log().warn("failure continuation threw: {}", e.what());
                } catch (...) {
                    Log().warn("failure continuation threw");
                }
            }
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace citydrive
