#include "account/FieldText.h"
#include "account/UserLoginHandler.h"
#include "platform/base/Log.h"
#include "platform/http/BodyHead.h"
#include "platform/http/HttpClient.h"

namespace citydrive {

namespace {
// The tint of an empty reset field.
constexpr Color kMissingFieldTint{212.f / 255.f, 173.f / 255.f, 173.f / 255.f, 1.f};
}  // namespace

void UserLoginHandler::ForgetPasswordClicked() {
    const std::string email = FieldText(forgetPasswordEmailField);
    if (email.empty()) {
        if (InputField* field = forgetPasswordEmailField.get()) {
            field->backgroundColor = kMissingFieldTint;
        }
        toaster.ToastMessage("Email Required");
        return;
    }

    ForgetPassword body;
    body.email = email;
    const RequestOptions& request = PrepareAccountPost(basePath + "user/forget", body);

    Handle<UserLoginHandler> self = handle<UserLoginHandler>();
    HttpClient::Shared()
        .Post<ForgetPassword>(request)
        .Then([self](ForgetPassword& answer) {
            Log().info("password reset: {}", answer.description);
            HttpClient::Shared().ClearDefaultParams();
            if (UserLoginHandler* me = self.get()) {
                me->ClearAllForgetPasswordFields();
                me->toaster.ToastMessage("Reset link sent to Email");
            }
        })
        .Catch([self](const HttpError& error) {
            Log().info("password reset failed: {} (status {}): {}", error.message, error.statusCode,
                       BodyHead(error.responseText));
            const auto row =
                AccountErrorTable::Find(AccountErrorTable::kReset, error.responseText.size());
            ApplyErrorRow(self, row.value_or(AccountErrorTable::kResetOther));
        });
}

void UserLoginHandler::ClearAllForgetPasswordFields() {
    SetFieldText(forgetPasswordEmailField, "");
}

}  // namespace citydrive
