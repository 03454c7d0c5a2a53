// A banded LU factorisation without pivoting, for the diagonally dominant
// systems of absorbing chains (I - P with P substochastic, or its transpose):
// elimination then needs no row exchanges and keeps every entry in the band.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quindle::odds {

// `Entry` double, or float where iterative refinement makes up the precision
// (half the memory to stream, twice the numbers a vector instruction takes).
template <typename Entry>
class BasicBandLu {
public:
    BasicBandLu(std::size_t size, std::size_t below, std::size_t above)
        : size_(size), below_(std::min(below, size ? size - 1 : 0)),
          above_(std::min(above, size ? size - 1 : 0)), width_(below_ + above_ + 1),
          entries_(size * width_, 0.0) {}

    // Work of factor(), in multiply-adds.
    static double work(std::size_t size, std::size_t below, std::size_t above) {
        const double n = static_cast<double>(size);
        return n * static_cast<double>(std::min(below, size)) *
               static_cast<double>(std::min(above, size));
    }

    void add(std::size_t row, std::size_t column, double value) {
        Entry& entry = entries_[row * width_ + (column + below_ - row)];
        entry = static_cast<Entry>(static_cast<double>(entry) + value);
    }

    // `poll()` is called now and then; it may throw to stop the work.
    // Pivots go in blocks: each row below takes the whole block's updates
    // while it is in cache, and the block's rows stay in cache for all of
    // them, so a wide band is not read from memory once per pivot. Each row
    // still takes its pivots in order, each pivot row final when used.
    template <typename Poll>
    void factor(Poll&& poll) {
        constexpr std::size_t block = 32;
        for (std::size_t first = 0; first < size_; first += block) {
            poll();
            const std::size_t end = std::min(size_, first + block);
            const std::size_t last_row = std::min(size_ - 1, end - 1 + below_);
            for (std::size_t i = first + 1; i <= last_row; ++i) {
                const std::size_t reach = i > below_ ? i - below_ : 0;
                const std::size_t stop = std::min(i, end);
                std::size_t k = std::max(first, reach);
                for (; k + 1 < stop; k += 2) eliminate_two(i, k);
                if (k < stop) eliminate(i, k);
            }
        }
    }

    void factor() {
        factor([] {});
    }

    // Solves in place with the factors, in double whatever the entries.
    void solve(std::vector<double>& values) const {
        for (std::size_t i = 0; i < size_; ++i) {
            const std::size_t first = i > below_ ? i - below_ : 0;
            double sum = values[i];
            for (std::size_t j = first; j < i; ++j) sum -= at(i, j) * values[j];
            values[i] = sum;
        }
        for (std::size_t i = size_; i-- > 0;) {
            const std::size_t last = std::min(size_ - 1, i + above_);
            double sum = values[i];
            for (std::size_t j = i + 1; j <= last; ++j) sum -= at(i, j) * values[j];
            values[i] = sum / at(i, i);
        }
    }

private:
    // Row i minus the multiple of pivot row k that clears column k.
    void eliminate(std::size_t i, std::size_t k) {
        Entry* row = &entries_[i * width_ + (k + below_ - i)];  // column k onwards
        if (row[0] == Entry{0}) return;
        const Entry* pivot_row = &entries_[k * width_ + below_];
        const Entry factor = row[0] / pivot_row[0];
        row[0] = factor;
        const std::size_t columns = std::min(size_ - 1, k + above_) - k;
        for (std::size_t j = 1; j <= columns; ++j) row[j] -= factor * pivot_row[j];
    }

    // Pivot rows k and k + 1 at once: the row is read and written once for
    // both, which is most of the work's memory traffic.
    void eliminate_two(std::size_t i, std::size_t k) {
        Entry* row = &entries_[i * width_ + (k + below_ - i)];  // column k onwards
        const Entry* first = &entries_[k * width_ + below_];
        const Entry* second = &entries_[(k + 1) * width_ + below_];
        const Entry f1 = row[0] == Entry{0} ? Entry{0} : row[0] / first[0];
        row[0] = f1;
        const std::size_t first_columns = std::min(size_ - 1, k + above_) - k;
        if (first_columns >= 1) row[1] -= f1 * first[1];
        const Entry f2 = row[1] == Entry{0} ? Entry{0} : row[1] / second[0];
        row[1] = f2;
        const std::size_t second_columns = std::min(size_ - 1, k + 1 + above_) - k;  // from k
        const std::size_t both = std::min(first_columns, second_columns);
        for (std::size_t j = 2; j <= both; ++j) row[j] -= f1 * first[j] + f2 * second[j - 1];
        for (std::size_t j = std::max<std::size_t>(2, both + 1); j <= first_columns; ++j) {
            row[j] -= f1 * first[j];
        }
        for (std::size_t j = std::max<std::size_t>(2, both + 1); j <= second_columns; ++j) {
            row[j] -= f2 * second[j - 1];
        }
    }

    double at(std::size_t row, std::size_t column) const {
        return static_cast<double>(entries_[row * width_ + (column + below_ - row)]);
    }

    std::size_t size_;
    std::size_t below_;
    std::size_t above_;
    std::size_t width_;
    std::vector<Entry> entries_;
};

using BandLu = BasicBandLu<double>;

}  // namespace quindle::odds
