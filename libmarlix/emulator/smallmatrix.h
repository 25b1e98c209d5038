#pragma once
// Dense real matrices of the few dozen rows a circuit's state needs, and the operations its exact
// time stepping rests on.
#include <cstddef>
#include <optional>
#include <vector>

namespace Marlix::Emulator {

class Matrix {
  public:
    Matrix() = default;
    Matrix(std::size_t rows, std::size_t columns) : rows_(rows), columns_(columns), values_(rows * columns) {}
    static Matrix identity(std::size_t size);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    double& operator()(std::size_t row, std::size_t column) { return values_[row * columns_ + column]; }
    double operator()(std::size_t row, std::size_t column) const { return values_[row * columns_ + column]; }
    const double* row(std::size_t row) const { return values_.data() + row * columns_; }

    Matrix transposed() const;
    Matrix scaled(double factor) const;
    // Rows [row, row + rows) and columns [column, column + columns).
    Matrix block(std::size_t row, std::size_t column, std::size_t rows, std::size_t columns) const;
    void setBlock(std::size_t row, std::size_t column, const Matrix& part);
    // The largest column sum of magnitudes.
    double norm1() const;

  private:
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    std::vector<double> values_;
};

Matrix operator*(const Matrix& a, const Matrix& b);
Matrix operator+(const Matrix& a, const Matrix& b);
Matrix operator-(const Matrix& a, const Matrix& b);
std::vector<double> operator*(const Matrix& a, const std::vector<double>& x);

// e^a by scaling and squaring of a Taylor polynomial.
Matrix exponential(const Matrix& a);
// The solution of a x = b; nothing when, rows and columns equilibrated, a pivot falls below
// smallestPivot (by default: a is singular to working precision).
std::optional<Matrix> solve(const Matrix& a, const Matrix& b, double smallestPivot = 1e-13);
// Orthonormal columns spanning the columns of a (taken as exact small integers), then orthonormal
// columns completing them to a basis; the first count the rank.
Matrix orthonormalBasis(const Matrix& a, std::size_t& rank);

}  // namespace Marlix::Emulator
