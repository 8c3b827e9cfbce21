// Every answer record the game reads, fed arbitrary text: reading either
// fills the record or fails with RecordError, and a record read once reads
// back the same after it is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/UserLoginHandler.h"
#include "platform/base/Log.h"
#include "platform/http/JsonRecord.h"
#include "social/TransactionPopUp.h"

namespace {

template <class T>
void ReadAnswer(std::string_view text) {
    T record;
    try {
        record = citydrive::FromJsonText<T>(text);
    } catch (const citydrive::RecordError&) {
        return;  // unreadable: the call's failure continuation runs
    }
    const citydrive::Json written = citydrive::ToJson(record);
    if (citydrive::ToJson(citydrive::FromJson<T>(written)) != written) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    citydrive::Log().set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using Handler = citydrive::UserLoginHandler;
    ReadAnswer<Handler::GetTotalScores>(text);
    ReadAnswer<Handler::PostLevelScores>(text);
    ReadAnswer<Handler::RegisterUserForm>(text);
    ReadAnswer<Handler::LoginUser>(text);
    ReadAnswer<Handler::ForgetPassword>(text);
    ReadAnswer<Handler::IWithdrawPayment>(text);
    ReadAnswer<citydrive::TransactionPopUp::RootTransaction>(text);
    ReadAnswer<Handler::Root>(text);
    ReadAnswer<Handler::EventRoot>(text);
    ReadAnswer<Handler::RecentEventRoot>(text);
    ReadAnswer<Handler::RootRefInvite>(text);
    ReadAnswer<Handler::RootRefHistory>(text);
    return 0;
}
