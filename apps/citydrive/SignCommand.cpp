/*
 * Adds the `sign` command, which signs its one argument and turns a SigningError into a message
 * and status 2.
 */
#include "SignCommand.h"

#include <iostream>
#include <memory>
#include <string>

#include "backend/HmacSignature.h"
#include "backend/SigningError.h"

namespace citydrive {

void AddSignCommand(CLI::App& app) {
    // Shared with the callback, which reads the text after this function has returned.
    auto text = std::make_shared<std::string>();
    CLI::App* sign =
        app.add_subcommand("sign", "Print the signature of TEXT under the configured signing key");
    sign->add_option("TEXT", *text, "the text to sign, exactly as sent")->required();
    sign->callback([text] {
        try {
            std::cout << GetHMACBase64Text(*text) << '\n';
        } catch (const SigningError& e) {
            std::cerr << "citydrive sign: " << e.what() << '\n';
            throw CLI::RuntimeError(2);
        }
    });
}

}  // namespace citydrive
