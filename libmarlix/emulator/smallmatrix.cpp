/*
 * Supplies the matrix arithmetic for exact time stepping and steady states: the exponential rests
 * on the products, sums and norm defined here, while solve and orthonormalBasis work on copies of
 * their input. Shapes are not checked, so callers must pass sizes that fit. A singular matrix is
 * reported by solve as an empty optional, not by an exception.
 */
#include "emulator/smallmatrix.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace Marlix::Emulator {

Matrix Matrix::identity(std::size_t size) {
    Matrix result(size, size);
    for (std::size_t i = 0; i < size; ++i)
        result(i, i) = 1.0;
    return result;
}

Matrix Matrix::transposed() const {
    Matrix result(columns_, rows_);
    for (std::size_t r = 0; r < rows_; ++r)
        for (std::size_t c = 0; c < columns_; ++c)
            result(c, r) = (*this)(r, c);
    return result;
}

Matrix Matrix::scaled(double factor) const {
    Matrix result = *this;
    for (double& value : result.values_)
        value *= factor;
    return result;
}

Matrix Matrix::block(std::size_t row, std::size_t column, std::size_t rows, std::size_t columns) const {
    Matrix result(rows, columns);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            result(r, c) = (*this)(row + r, column + c);
    return result;
}

// The part must lie wholly inside this matrix: a column past the edge would land in the next row,
// since elements are stored row after row.
void Matrix::setBlock(std::size_t row, std::size_t column, const Matrix& part) {
    for (std::size_t r = 0; r < part.rows(); ++r)
        for (std::size_t c = 0; c < part.columns(); ++c)
            (*this)(row + r, column + c) = part(r, c);
}

double Matrix::norm1() const {
    double largest = 0.0;
    for (std::size_t c = 0; c < columns_; ++c) {
        double sum = 0.0;
        for (std::size_t r = 0; r < rows_; ++r)
            sum += std::abs((*this)(r, c));
        largest = std::max(largest, sum);
    }
    return largest;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix result(a.rows(), b.columns());
    for (std::size_t r = 0; r < a.rows(); ++r)
        for (std::size_t k = 0; k < a.columns(); ++k) {
            const double factor = a(r, k);
            // Skipping a zero saves the whole inner loop; the order r, k, c runs along the rows of
            // b and of the result, as they lie in memory.
            if (factor == 0.0)
                continue;
            for (std::size_t c = 0; c < b.columns(); ++c)
                result(r, c) += factor * b(k, c);
        }
    return result;
}

namespace {

Matrix combined(const Matrix& a, const Matrix& b, double sign) {
    Matrix result = a;
    for (std::size_t r = 0; r < a.rows(); ++r)
        for (std::size_t c = 0; c < a.columns(); ++c)
            result(r, c) += sign * b(r, c);
    return result;
}

// The largest magnitude in a column or a row.
double largestIn(const Matrix& m, std::size_t index, bool column) {
    double largest = 0.0;
    for (std::size_t i = 0; i < (column ? m.rows() : m.columns()); ++i)
        largest = std::max(largest, std::abs(column ? m(i, index) : m(index, i)));
    return largest;
}

}  // namespace

Matrix operator+(const Matrix& a, const Matrix& b) {
    return combined(a, b, 1.0);
}

Matrix operator-(const Matrix& a, const Matrix& b) {
    return combined(a, b, -1.0);
}

std::vector<double> operator*(const Matrix& a, const std::vector<double>& x) {
    std::vector<double> result(a.rows());
    for (std::size_t r = 0; r < a.rows(); ++r)
        result[r] = std::inner_product(a.row(r), a.row(r) + a.columns(), x.begin(), 0.0);
    return result;
}

Matrix exponential(const Matrix& a) {
    // Scaled to a norm of at most 1/2, nineteen Taylor terms leave an error far below rounding.
    const double norm = a.norm1();
    // Each halving is undone by one squaring later. A norm of 3 gives log2(6) = 2.58, so 3
    // squarings: the matrix is scaled by 1/8 to a norm of 0.375.
    const int squarings = norm > 0.5 ? static_cast<int>(std::ceil(std::log2(norm / 0.5))) : 0;
    const Matrix scaled = a.scaled(std::ldexp(1.0, -squarings));
    Matrix sum = Matrix::identity(a.rows());
    Matrix term = sum;
    for (int k = 1; k <= 19; ++k) {
        // Dividing by k at each turn builds a^k / k! from the term before, so no factorial is
        // formed.
        term = (term * scaled).scaled(1.0 / k);
        sum = sum + term;
        if (term.norm1() <= 1e-18 * sum.norm1())
            break;
    }
    // Since e^a = (e^(a/2))^2, squaring as often as a was halved restores the full exponent.
    for (int i = 0; i < squarings; ++i)
        sum = sum * sum;
    return sum;
}

// Gaussian elimination with partial pivoting on scaled copies; a must be square, and each column
// of b is a right-hand side of its own, solved in the same pass.
std::optional<Matrix> solve(const Matrix& a, const Matrix& b, double smallestPivot) {
    const std::size_t n = a.rows();
    // Rows and columns equilibrated first: states in volts and amperes differ by many decades.
    Matrix lu = a;
    Matrix x = b;
    std::vector<double> columnScale(n, 1.0);
    for (std::size_t c = 0; c < n; ++c) {
        const double largest = largestIn(lu, c, true);
        if (largest == 0.0)
            return std::nullopt;
        // Scaling a column changes the unit of its unknown: the elimination finds x / columnScale,
        // and the last loop multiplies it back.
        columnScale[c] = 1.0 / largest;
        for (std::size_t r = 0; r < n; ++r)
            lu(r, c) *= columnScale[c];
    }
    for (std::size_t r = 0; r < n; ++r) {
        const double largest = largestIn(lu, r, false);
        if (largest == 0.0)
            return std::nullopt;
        for (std::size_t c = 0; c < n; ++c)
            lu(r, c) /= largest;
        for (std::size_t c = 0; c < x.columns(); ++c)
            x(r, c) /= largest;
    }
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t r = k + 1; r < n; ++r)
            if (std::abs(lu(r, k)) > std::abs(lu(pivot, k)))
                pivot = r;
        // Written as a negated comparison so that a NaN pivot is refused too, as is a pivot of
        // exactly zero when smallestPivot is 0.0.
        if (!(std::abs(lu(pivot, k)) > smallestPivot))
            return std::nullopt;
        for (std::size_t c = 0; c < n; ++c)
            std::swap(lu(k, c), lu(pivot, c));
        for (std::size_t c = 0; c < x.columns(); ++c)
            std::swap(x(k, c), x(pivot, c));
        for (std::size_t r = k + 1; r < n; ++r) {
            const double factor = lu(r, k) / lu(k, k);
            if (factor == 0.0)
                continue;
            for (std::size_t c = k; c < n; ++c)
                lu(r, c) -= factor * lu(k, c);
            for (std::size_t c = 0; c < x.columns(); ++c)
                x(r, c) -= factor * x(k, c);
        }
    }
    // Back substitution from the last row up, as row k needs the unknowns below it; testing k-- >
    // 0 ends the unsigned count after row 0.
    for (std::size_t k = n; k-- > 0;) {
        for (std::size_t c = 0; c < x.columns(); ++c) {
            double value = x(k, c);
            for (std::size_t j = k + 1; j < n; ++j)
                value -= lu(k, j) * x(j, c);
            x(k, c) = value / lu(k, k);
        }
    }
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < x.columns(); ++c)
            x(r, c) *= columnScale[r];
    return x;
}

// Gram-Schmidt over the columns of a and then over the unit vectors. For the single column (1, 1)
// the first vector is (0.707, 0.707) and rank is 1; the unit vector (1, 0) then leaves (0.5,
// -0.5), which becomes (0.707, -0.707).
Matrix orthonormalBasis(const Matrix& a, std::size_t& rank) {
    const std::size_t n = a.rows();
    std::vector<std::vector<double>> basis;
    // Adds what of v is not spanned yet; twice orthogonalised, so dependence shows as a remainder
    // near zero against columns of integer entries.
    auto add = [&](std::vector<double> v) {
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& q : basis) {
                const double projection = std::inner_product(q.begin(), q.end(), v.begin(), 0.0);
                for (std::size_t i = 0; i < n; ++i)
                    v[i] -= projection * q[i];
            }
        const double length = std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0));
        // The limit is absolute, which fits entries of integer size: columns scaled down to
        // lengths of 1e-7 would count as dependent.
        if (length < 1e-6)
            return;
        for (double& value : v)
            value /= length;
        basis.push_back(std::move(v));
    };
    for (std::size_t c = 0; c < a.columns(); ++c) {
        std::vector<double> column(n);
        for (std::size_t r = 0; r < n; ++r)
            column[r] = a(r, c);
        add(std::move(column));
    }
    // Taken before the unit vectors join, so that it counts only directions found in a.
    rank = basis.size();
    for (std::size_t i = 0; i < n && basis.size() < n; ++i) {
        std::vector<double> unit(n);
        unit[i] = 1.0;
        add(std::move(unit));
    }
    Matrix result(n, n);
    for (std::size_t c = 0; c < n; ++c)
        for (std::size_t r = 0; r < n; ++r)
            result(r, c) = basis[c][r];
    return result;
}

}  // namespace Marlix::Emulator
