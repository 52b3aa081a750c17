// Command-line arguments of one command: positional arguments and --options, in any order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct OptionRule {
    const char* name;  // without the leading dashes
    bool takesValue;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // options with a value
    std::vector<std::string> flags;             // options without one
    bool help = false;                          // --help or -h was given

    bool Has(const std::string& flag) const;
    const std::string* Value(const std::string& option) const;
};

// Accepts "--name value" and "--name=value" for options that take a value; "--" ends the
// options. False with `error` set on an unknown option or a missing value.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionRule>& rules,
                    Arguments* out, std::string* error);

// A whole decimal number in [low, high]; false for anything else.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out);
