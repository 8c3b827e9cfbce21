/*
 * Builds the `prefs` command and its four sub-commands. The parser fills one shared PrefsOptions,
 * then the chosen sub-command's callback runs List, Get, Set or Delete inside Guarded. Each of
 * these opens the store through OpenStore itself, and Guarded flushes and closes it afterwards.
 * Errors travel as exceptions up to Guarded, which abandons the store, prints one line and ends
 * with status 2.
 */
#include "PrefsCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/GameServices.h"
#include "core/PreferenceKeys.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/store/ProtectedValues.h"

namespace citydrive {

namespace {

using Kind = PreferenceStore::Kind;

constexpr std::string_view kHidden = "(protected)";

// One instance serves the four sub-commands, since a run executes one of them. An empty string
// means the option was not given.
struct PrefsOptions {
    std::string dataDir;
    std::string key;
    std::string value;
    std::string kind;
    bool asInt = false;
    bool asFloat = false;
    bool asText = false;
    bool reveal = false;
};

// Its message is written for the person at the terminal: Guarded catches it as a std::exception
// and prints what() after the command's name.
class BadInput : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Format(const PreferenceStore::Value& value) {
    // The lambda is compiled once for each type a Value can hold, so text is returned as it is,
    // without quotes, and numbers go through to_chars.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else {
                // Shortest text that reads back to the same number.
                char buffer[32];
                // to_chars ignores the locale and adds no terminating zero, so the string is built
                // up to result.ptr. A float 0.1f gives "0.1", not the longer digits of its double.
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
                return std::string(buffer, result.ptr);
            }
        },
        value);
}

template <typename T>
T ParseNumber(std::string_view text, std::string_view what) {
    T number{};
    // from_chars skips no leading blanks and takes no leading plus sign, so " 5" and "+5" are
    // refused.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "12abc" yields 12 but stops at the "a" and is refused. For a
    // 32-bit integer, "3000000000" is refused through result.ec as out of range.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw BadInput(Quoted(text) + " is not " + std::string(what));
    }
    return number;
}

// Settles the kind from two sources: what the person asked for and what the game has on record for
// the key. The record wins, a contradicting request is an error, and without a record the request
// is required.
Kind KindToWrite(const PrefsOptions& options) {
    std::optional<Kind> asked;
    if (!options.kind.empty()) {
        // The order of these branches does not matter in practice, because the parser refuses
        // --kind together with a flag, or two flags together.
        asked = PreferenceStore::KindFromName(options.kind);
    } else if (options.asInt) {
        asked = Kind::Int;
    } else if (options.asFloat) {
        asked = Kind::Float;
    } else if (options.asText) {
        asked = Kind::Text;
    }
    const PreferenceKeys::Entry* known = PreferenceKeys::Find(options.key);
    // A listed key may also have no fixed kind; it is then treated like one the game does not use.
    if (known == nullptr || !known->kind) {
        if (!asked) {
            throw BadInput("the game does not use the key " + Quoted(options.key) +
                           ": say which kind with --int, --float or --text");
        }
        return *asked;
    }
    // For a key recorded as Int, --float throws here, while --int or no flag passes and returns
    // Int.
    if (asked && *asked != *known->kind) {
        throw BadInput(Quoted(options.key) + " holds " +
                       std::string(PreferenceStore::KindName(*known->kind)) + " values, not " +
                       std::string(PreferenceStore::KindName(*asked)));
    }
    return *known->kind;
}

// Set discards the returned reference and writes through Prefs, so it relies on the store opened
// here being the current one. Guarded closes it the same way, through PreferenceStore's current
// store.
PreferenceStore& OpenStore(const PrefsOptions& options,
                           PreferenceStore::Access access = PreferenceStore::Access::ReadWrite) {
    ConnectGameServices();
    return PreferenceStore::Open(options.dataDir.empty() ? PreferenceStore::DefaultDataDir()
                                                         : std::filesystem::path(options.dataDir),
                                 access);
}

void List(const PrefsOptions& options, std::ostream& out) {
    for (const auto& [key, value] :
         OpenStore(options, PreferenceStore::Access::ReadOnly).Entries()) {
        // One line per entry, tab-separated: key, kind, value. A protected entry still shows its
        // key and kind.
        out << key << '\t' << PreferenceStore::KindName(PreferenceStore::KindOf(value)) << '\t'
            << (ProtectedValues::IsProtectedKey(key) ? std::string(kHidden) : Format(value))
            << '\n';
    }
}

void Get(const PrefsOptions& options, std::ostream& out) {
    const std::optional<PreferenceStore::Value> value =
        OpenStore(options, PreferenceStore::Access::ReadOnly).Find(options.key);
    // Checked before protection, so a missing protected key is reported as missing instead of as
    // "(protected)".
    if (!value) {
        throw BadInput("no value under " + Quoted(options.key));
    }
    if (!ProtectedValues::IsProtectedKey(options.key)) {
        out << Format(*value) << '\n';
    } else if (options.reveal) {
        // The entry found above only proves that the key exists; the clear text is read through
        // ProtectedValues.
        out << ProtectedValues::GetString(options.key) << '\n';
    } else {
        out << kHidden << " (add --reveal to print it)\n";
    }
}

void Set(const PrefsOptions& options) {
    const Kind kind = KindToWrite(options);
    // Parsed before opening, so bad input leaves the store as it was.
    switch (kind) {
        case Kind::Int: {
            // ParseNumber throws on bad text, so OpenStore below is not reached.
            const auto number = ParseNumber<std::int32_t>(options.value, "a 32-bit integer");
            OpenStore(options);
            Prefs::SetInt(options.key, number);
            break;
        }
        case Kind::Float: {
            const auto number = ParseNumber<float>(options.value, "a number");
            OpenStore(options);
            Prefs::SetFloat(options.key, number);
            break;
        }
        case Kind::Text:
            // Text needs no parsing, so nothing has to be checked before the store is opened.
            OpenStore(options);
            // Protected keys are sealed on the way in.
            Prefs::SetString(options.key, options.value);
            break;
    }
}

void Delete(const PrefsOptions& options) {
    PreferenceStore& store = OpenStore(options);
    // Makes deleting an absent key an error with status 2 instead of a silent success.
    if (!store.HasKey(options.key)) {
        throw BadInput("no value under " + Quoted(options.key));
    }
    store.DeleteKey(options.key);
}

std::string OneLine(std::string text) {
    // Keeps a message with line breaks on the single line that a failure prints.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Runs one sub-command against the store and closes it, so its writes are on
// disk before the process ends; a write that cannot be saved fails it.
template <typename Body>
std::function<void()> Guarded(Body body, std::ostream& err) {
    // The body is copied into the callback but `err` is held by reference, so the stream must
    // outlive the parsing of the command line.
    return [body, &err] {
        try {
            body();
            // Flushed inside the try, so a failed save takes the error path below instead of
            // ending as a success.
            PreferenceStore::Current().Flush();
            PreferenceStore::CloseCurrent();
        } catch (const std::exception& error) {
            // This can run without an opened store, as when Set refuses a number before calling
            // OpenStore.
            PreferenceStore::AbandonCurrent();
            err << "citydrive prefs: " << OneLine(error.what()) << '\n';
            // Carries the exit status 2 out of the callback to the code that runs the parser.
            throw CLI::RuntimeError(2);
        }
    };
}

}  // namespace

void AddPrefsCommand(CLI::App& app, std::ostream& out, std::ostream& err) {
    // Shared because the callbacks run after this function has returned; each keeps its own
    // pointer to the options.
    auto options = std::make_shared<PrefsOptions>();
    CLI::App* prefs = app.add_subcommand("prefs", "Inspect and edit the preference store");
    prefs->require_subcommand(1);
    prefs->add_option("--data-dir", options->dataDir,
                      "Data folder of the store (default: $XDG_DATA_HOME/citydrive or "
                      "~/.local/share/citydrive)");

    CLI::App* list = prefs->add_subcommand("list", "Every key with its kind and value");
    // Lets the parent's option come after the sub-command too, as in `prefs list --data-dir DIR`.
    list->fallthrough();
    list->callback(Guarded([options, &out] { List(*options, out); }, err));

    CLI::App* get = prefs->add_subcommand("get", "Print the value under KEY");
    get->fallthrough();
    get->add_option("KEY", options->key, "Key")->required();
    get->add_flag("--reveal", options->reveal, "Print a protected value in the clear");
    get->callback(Guarded([options, &out] { Get(*options, out); }, err));

    CLI::App* set = prefs->add_subcommand("set", "Store VALUE under KEY");
    set->fallthrough();
    set->add_option("KEY", options->key, "Key")->required();
    set->add_option("VALUE", options->value, "Value")->required();
    CLI::Option* kind =
        set->add_option("--kind", options->kind, "Kind of a key the game does not use")
            ->check(CLI::IsMember({"int", "float", "text"}));
    CLI::Option* asInt = set->add_flag("--int", options->asInt, "Same as --kind int");
    CLI::Option* asFloat = set->add_flag("--float", options->asFloat, "Same as --kind float");
    CLI::Option* asText = set->add_flag("--text", options->asText, "Same as --kind text");
    // Each pair is named once, which is enough because CLI11 makes an exclusion hold in both
    // directions.
    kind->excludes(asInt, asFloat, asText);
    asInt->excludes(asFloat, asText);
    asFloat->excludes(asText);
    set->callback(Guarded([options] { Set(*options); }, err));

    CLI::App* remove = prefs->add_subcommand("delete", "Delete KEY");
    remove->fallthrough();
    remove->add_option("KEY", options->key, "Key")->required();
    remove->callback(Guarded([options] { Delete(*options); }, err));
}

}  // namespace citydrive
