// A refusal: mksfx stops, prints "mksfx: " and the text on stderr, leaves
// no output file and exits with code 1.
#pragma once

#include <stdexcept>
#include <string>

struct Refusal : std::runtime_error {
    explicit Refusal(const std::string& text) : std::runtime_error(text) {}
};
