#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace citydrive {

// The backend's refusals of login, registration and password reset are told
// apart only by the number of characters of the answer's body. A row says
// what a body of its length changes; an empty part leaves that thing alone.
struct AccountErrorTable {
    struct Row {
        std::size_t length;
        std::string_view apiErrorResponse;  // empty: unchanged
        std::string_view toast;             // empty: no toast
        int error;                          // 0: "error" unchanged
    };

    static constexpr std::array kLogin = {
        Row{39, "*User Not Found", "User Not Found", 1},
        Row{45, "*Incorrect Password", "Incorrect Password", 2},
        Row{44, "*Invalid Credentials", "Invalid Credentials", 3},
        Row{77, "*Incorrect Email", "Incorrect Email", 1},
    };

    // These toasts keep the leading asterisk.
    static constexpr std::array kRegister = {
        Row{77, "*Incorrect Email", "*Incorrect Email", 1},
        Row{44, "*Email Already Registered", "*Email Already Registered", 1},
        Row{165,
            "*Password must be atleast 8 characters with 1 uppercase letter, 1 special character "
            "and alphanumeric characters",
            "", 2},
    };

    static constexpr std::array kReset = {
        Row{93, "", "", 0},
        Row{40, "*Email Not Registered", "Email Not Registered", 0},
        Row{77, "*Incorrect Email", "Incorrect Email", 0},
    };
    // A reset answer of any other length, or no answer at all.
    static constexpr Row kResetOther{0, "Check Your Internet", "Check Your Internet", 0};

    template <std::size_t N>
    static constexpr std::optional<Row> Find(const std::array<Row, N>& table, std::size_t length) {
        for (const Row& row : table) {
            if (row.length == length) {
                return row;
            }
        }
        return std::nullopt;
    }
};

}  // namespace citydrive
