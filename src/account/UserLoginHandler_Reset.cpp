/*
 * Asks the backend to mail a password reset link to the typed address. An empty address is stopped
 * on the device; otherwise the request goes to user/forget, and the answer either clears the field
 * and confirms, or is turned into a toast through the error table. No stored login data is changed
 * on success.
 */
#include "account/AccountCall.h"
#include "account/FieldText.h"
#include "account/UserLoginHandler.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"

namespace citydrive {

namespace {
// The tint of an empty reset field.
constexpr Color kMissingFieldTint{212.f / 255.f, 173.f / 255.f, 173.f / 255.f, 1.f};
}  // namespace

void UserLoginHandler::ForgetPasswordClicked() {
    const std::string email = FieldText(forgetPasswordEmailField);
    if (email.empty()) {
        // The tint needs a field that still exists; the toast is shown without one too.
        if (InputField* field = forgetPasswordEmailField.get()) {
            field->backgroundColor = kMissingFieldTint;
        }
        toaster.ToastMessage("Email Required");
        return;
    }

    ForgetPassword body;
    body.email = email;
    const RequestOptions& request = PrepareAccountPost(basePath + "user/forget", body);

    AccountCall<ForgetPassword>(
        *this, request, {"password reset failed", spdlog::level::info},
        [](UserLoginHandler* me, ForgetPassword& answer) {
            Log().info("password reset: {}", answer.description);
            HttpClient::Shared().ClearDefaultParams();
            if (me != nullptr) {
                me->ClearAllForgetPasswordFields();
                me->toaster.ToastMessage("Reset link sent to Email");
            }
        },
        [](UserLoginHandler* me, const HttpError& error) {
            // Unlike registration, a response length that the table does not know still gets a
            // row, kResetOther, so ApplyErrorRow runs after every failed reset.
            const auto row =
                AccountErrorTable::Find(AccountErrorTable::kReset, error.responseText.size());
            ApplyErrorRow(me, row.value_or(AccountErrorTable::kResetOther));
        });
}

void UserLoginHandler::ClearAllForgetPasswordFields() {
    SetFieldText(forgetPasswordEmailField, "");
}

}  // namespace citydrive
