// Dense ids for the distinct money values a plan reaches, keyed by the exact
// double: a balance after a whole credit is not always the double nearest a
// hundredth, so values are never merged by rounding. Open addressing with
// linear probing; -0.0 and 0.0 are one value (every rule treats them alike).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quindle::odds {

class ValueIds {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    ValueIds() { rehash(64); }

    // The id of `value`, a new one (the next in order) when it is new.
    std::uint32_t intern(double value) {
        const std::uint64_t key = key_of(value);
        std::size_t slot = home(key);
        while (ids_[slot] != none) {
            if (keys_[slot] == key) return ids_[slot];
            slot = (slot + 1) & mask_;
        }
        const auto id = static_cast<std::uint32_t>(values_.size());
        keys_[slot] = key;
        ids_[slot] = id;
        values_.push_back(value == 0.0 ? 0.0 : value);
        if (values_.size() * 2 > keys_.size()) rehash(keys_.size() * 2);
        return id;
    }

    double value(std::uint32_t id) const { return values_[id]; }
    std::size_t size() const { return values_.size(); }

private:
    static std::uint64_t key_of(double value) {
        return std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
    }

    // The 64-bit finaliser of MurmurHash3: neighbouring amounts differ in low
    // mantissa bits only, and it spreads those over the whole word.
    std::size_t home(std::uint64_t key) const {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key) & mask_;
    }

    void rehash(std::size_t capacity) {
        keys_.assign(capacity, 0);
        ids_.assign(capacity, none);
        mask_ = capacity - 1;
        for (std::uint32_t id = 0; id < values_.size(); ++id) {
            const std::uint64_t key = key_of(values_[id]);
            std::size_t slot = home(key);
            while (ids_[slot] != none) slot = (slot + 1) & mask_;
            keys_[slot] = key;
            ids_[slot] = id;
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> ids_;
    std::vector<double> values_;
    std::size_t mask_ = 0;
};

}  // namespace quindle::odds
