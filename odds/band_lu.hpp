// A banded LU factorisation without pivoting, for the diagonally dominant
// systems of absorbing chains (I - P with P substochastic, or its transpose):
// elimination then needs no row exchanges and keeps every entry in the band.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quindle::odds {

class BandLu {
public:
    BandLu(std::size_t size, std::size_t below, std::size_t above)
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
        entries_[row * width_ + (column + below_ - row)] += value;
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
                for (std::size_t k = std::max(first, reach); k < std::min(i, end); ++k) {
                    eliminate(i, k);
                }
            }
        }
    }

    void factor() {
        factor([] {});
    }

    // Solves in place with the factors.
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
        double* row = &entries_[i * width_ + (k + below_ - i)];  // column k onwards
        if (row[0] == 0.0) return;
        const double* pivot_row = &entries_[k * width_ + below_];
        const double factor = row[0] / pivot_row[0];
        row[0] = factor;
        const std::size_t columns = std::min(size_ - 1, k + above_) - k;
        for (std::size_t j = 1; j <= columns; ++j) row[j] -= factor * pivot_row[j];
    }

    double at(std::size_t row, std::size_t column) const {
        return entries_[row * width_ + (column + below_ - row)];
    }

    std::size_t size_;
    std::size_t below_;
    std::size_t above_;
    std::size_t width_;
    std::vector<double> entries_;
};

}  // namespace quindle::odds
