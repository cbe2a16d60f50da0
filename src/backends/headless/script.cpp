// Parsing the headless script.
#include "backends/headless/script.h"

#include <optional>

#include "platform/win16.h"

namespace {

// Turns the script text into a Script in one pass. ParseScript cuts off a line at a time and
// SplitWords breaks it into words; ParseSet or ParseAction then checks them and appends one entry,
// stamped with the line number. The words are views into the caller's text, so what the Script
// keeps is copied into strings. A line is taken whole or reported as an error, and a single error
// empties the other lists at the end.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits a line into words at blanks; remembers where each word starts so
// that set can take the rest of the line.
struct Words {
    std::vector<std::string_view> words;
    std::vector<size_t> starts;
};

Words SplitWords(std::string_view line) {
    Words result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            // Only the first character of a word counts: "press 5#x" keeps "5#x" as a word, which
            // Number then refuses.
            if (line[start] == '#') {
                break;  // a trailing comment
            }
            result.words.push_back(line.substr(start, i - start));
            result.starts.push_back(start);
        }
    }
    return result;
}

// A decimal number from 0 to maximum, digits only.
std::optional<int> Number(std::string_view word, int maximum) {
    // Nine digits stay below 1000000000, so the sum cannot overflow a 32-bit int before it is
    // compared with maximum.
    if (word.empty() || word.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > maximum) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> AnswerOf(std::string_view word) {
    if (word == "ok") return IDOK;
    if (word == "cancel") return IDCANCEL;
    if (word == "yes") return IDYES;
    if (word == "no") return IDNO;
    return std::nullopt;
}

// set ID TEXT: the text starts after the one blank that follows the id.
bool ParseSet(std::string_view line, const Words& words, int number, Script& script) {
    // The count is checked first because words[1] need not exist; once id holds a value, starts[1]
    // exists too.
    std::optional<int> id = words.words.size() >= 2 ? Number(words.words[1], 0xFFFF) : std::nullopt;
    if (!id) {
        return false;
    }
    // The text is cut from the line, not from the words, so its blanks and any "#" survive. In
    // "set 7  hi" the id ends at 5, the text starts at 6 and is " hi"; "set 7" gives an empty
    // text.
    size_t textStart = words.starts[1] + words.words[1].size();
    if (textStart < line.size()) {
        ++textStart;  // the separating blank
    }
    script.actions.push_back({ActionKind::Set, number, *id, 0, std::string(line.substr(textStart))});
    return true;
}

// Every other action: a keyword and a fixed count of words.
bool ParseAction(const Words& w, int number, Script& script) {
    // Needs at least one word; ParseScript skips lines that have none.
    std::string_view keyword = w.words[0];
    size_t count = w.words.size();
    if (keyword == "check" && count == 3) {
        auto id = Number(w.words[1], 0xFFFF);
        auto state = Number(w.words[2], 1);
        if (id && state) {
            script.actions.push_back({ActionKind::Check, number, *id, *state, {}});
            return true;
        }
    } else if (keyword == "press" && count == 2) {
        if (auto id = Number(w.words[1], 0xFFFF)) {
            script.actions.push_back({ActionKind::Press, number, *id, 0, {}});
            return true;
        }
    } else if (keyword == "shift" && count == 2) {
        if (auto state = Number(w.words[1], 1)) {
            script.actions.push_back({ActionKind::Shift, number, 0, *state, {}});
            return true;
        }
    } else if (keyword == "answer" && count == 2) {
        if (auto answer = AnswerOf(w.words[1])) {
            script.answers.push_back({*answer, std::string(w.words[1]), number});
            return true;
        }
    } else if (keyword == "interrupt" && count == 3) {
        auto run = Number(w.words[1], 999999999);
        auto id = Number(w.words[2], 0xFFFF);
        // Runs count from 1, so run 0 is malformed, while id 0 is accepted for the title bar.
        if (run && *run >= 1 && id) {
            script.interrupts.push_back({*run, *id, number});
            return true;
        }
    }
    // A wrong word count or a bad number ends here like an unknown keyword, with nothing appended.
    return false;
}

}  // namespace

Script ParseScript(std::string_view text) {
    Script script;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        // A carriage return is not a blank: left in place it would spoil the last word, or end up
        // in the text of set.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        Words words = SplitWords(line);
        if (words.words.empty()) {
            continue;  // blank or comment
        }
        bool parsed = words.words[0] == "set" ? ParseSet(line, words, number, script)
                                              : ParseAction(words, number, script);
        if (!parsed) {
            script.errors.push_back({number, "malformed script line: " + std::string(line)});
        }
    }
    if (!script.errors.empty()) {
        script.actions.clear();
        script.answers.clear();
        script.interrupts.clear();
    }
    return script;
}
