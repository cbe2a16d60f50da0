// A compact record of paths (or names) by a 32-bit hash of each: 8 bytes
// a path or less, for a record that may hold every file of an archive. It
// can say a path was never marked, or that it may have been: where it says
// "may", the caller looks at the file itself, so a hash that two paths
// share costs a look and changes no answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class PathMarks {
public:
    void Mark(std::string_view path) {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        count_ += Place(slots_, Hash(path)) ? 1 : 0;
    }

    // False when path was surely never marked.
    bool MayHold(std::string_view path) const {
        if (slots_.empty()) {
            return false;
        }
        const uint32_t hash = Hash(path);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            if (slots_[at] == hash) {
                return true;
            }
            if (slots_[at] == Unused) {
                return false;
            }
        }
    }

    // Whether nothing was marked.
    bool Empty() const { return count_ == 0; }

private:
    static constexpr uint32_t Unused = 0;

    // The library's hash, folded to 32 bits, with the empty slot's value
    // taken by another.
    static uint32_t Hash(std::string_view path) {
        const uint64_t full = std::hash<std::string_view>{}(path);
        const auto hash = static_cast<uint32_t>(full ^ (full >> 32));
        return hash == Unused ? 1 : hash;
    }

    // Linear probing in a table of a power of two slots, at most half full.
    static bool Place(std::vector<uint32_t>& slots, uint32_t hash) {
        const size_t mask = slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            if (slots[at] == hash) {
                return false;
            }
            if (slots[at] == Unused) {
                slots[at] = hash;
                return true;
            }
        }
    }

    void Grow() {
        std::vector<uint32_t> larger(slots_.empty() ? 16 : slots_.size() * 2, Unused);
        for (const uint32_t hash : slots_) {
            if (hash != Unused) {
                Place(larger, hash);
            }
        }
        slots_.swap(larger);
    }

    std::vector<uint32_t> slots_;
    size_t count_ = 0;
};
