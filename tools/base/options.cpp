/*
 * Sorts a command's arguments into positionals, flags and option values in one pass from left to
 * right, by a table of rules, and checks integers given as text. ParseArguments adds to the
 * caller's Arguments without clearing it, so after a failure it still holds what came before the
 * bad argument.
 */
#include "tools/base/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

bool Arguments::Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Null means not given; "--name=" gives a pointer to an empty string instead.
const std::string* Arguments::Value(const std::string& option) const {
    auto it = values.find(option);
    return it == values.end() ? nullptr : &it->second;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                    Arguments* out, std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and stays positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out->help = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            *error = "unknown option " + arg;
            return false;
        }
        const size_t equals = arg.find('=');
        // In "--pages=3-7" the "=" is at 7, so 7 - 2 = 5 characters give "pages".
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        auto rule = std::find_if(rules.begin(), rules.end(),
                                 [&](const OptionRule& s) { return name == s.name; });
        if (rule == rules.end()) {
            *error = "unknown option --" + name;
            return false;
        }
        if (!rule->takesValue) {
            if (equals != std::string::npos) {
                *error = "option --" + name + " takes no value";
                return false;
            }
            out->flags.push_back(name);
            continue;
        }
        if (equals != std::string::npos) {
            out->values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, even "--help"; a repeated option
            // keeps its last value.
            out->values[name] = args[++i];
        } else {
            *error = "option --" + name + " needs a value";
            return false;
        }
    }
    return true;
}

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // strtoll would skip leading blanks, so they are refused here; a sign alone fails too.
        const bool sign = i == 0 && (text[i] == '-' || text[i] == '+') && text.size() > 1;
        if (!sign && (text[i] < '0' || text[i] > '9')) return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // On overflow strtoll returns the nearest limit, which the range might allow, so errno
    // decides.
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = value;
    return true;
}
