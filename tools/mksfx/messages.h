// What mksfx tells on standard error besides a refusal: warnings (the file
// is written, but something in it will not come out as it went in), notes
// (a choice mksfx made by itself), and the list of entries a refusal names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The text between double quotes, as messages name an entry.
std::string Quoted(const std::string& text);

// "mksfx: warning: TEXT" and "mksfx: TEXT", each on a line of its own.
void Warn(const std::string& text);
void Note(const std::string& text);

// The entries that keep the self-extractor from being made, gathered so
// that the refusal fits a screen: the first ListedPerKind entries of each
// kind are named, in the order they came, then one line a kind counts the
// rest.
class EntryProblems {
  public:
    static constexpr size_t ListedPerKind = 20;

    // One entry's problem: `kind` names what such entries are, in the
    // plural ("encrypted entries"); `line` names the entry and its problem.
    void Add(const std::string& kind, const std::string& line);
    bool Empty() const { return kinds_.empty(); }

    // Throws the Refusal "WHAT: the self-extractor cannot unzip these
    // entries:" with the list, when there is anything in it.
    void RefuseIfAny(const std::string& what) const;

  private:
    struct Kind {
        std::string name;
        size_t count;
    };
    std::vector<Kind> kinds_;
    std::string lines_;
};
