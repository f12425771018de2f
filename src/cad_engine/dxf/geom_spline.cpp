/*
 * Finds the B-spline that runs through given fit points by solving a linear system for its control
 * points. interpolate_fit_points gives each point it keeps a parameter from 0 to 1 by chord
 * length, chooses the knots, and fills one matrix row per condition with values or derivatives
 * from basis. solve then overwrites the right-hand sides with the control points, x, y and z
 * together. The knots must be final before the first row is built, as basis reads them.
 */
#include "cad_engine/dxf/geom_spline.h"

#include <algorithm>
#include <cmath>

namespace velkora::dxf {

namespace {

// The matrix is dense: 500 points with both tangents make 502 x 502 entries, about 2 MB, and the
// elimination time grows with the cube of the count.
constexpr std::size_t kMaxInterpolatedPoints = 500;

// Basis functions N_{i,p} and their first derivatives at u (all `count` of them).
void basis(const std::vector<double>& U, int p, std::size_t count, double u, std::vector<double>& N,
           std::vector<double>& dN) {
  N.assign(count, 0.0);
  dN.assign(count, 0.0);
  const std::size_t P = static_cast<std::size_t>(p);
  std::size_t k = static_cast<std::size_t>(std::upper_bound(U.begin() + P, U.begin() + count, u) -
                                           U.begin()) - 1;
  // At u = 1 the search passes every knot in its range and gives count - 1, so the end point is
  // evaluated in the last span.
  k = std::clamp(k, P, count - 1);
  // Cox-de Boor triangle for degree p (and p-1 for the derivative).
  std::vector<double> left(P + 1), right(P + 1), ndu((P + 1) * (P + 1));
  // One square table holds two things: on and above the diagonal, column c has the basis values of
  // degree c; below it lie the knot differences they were divided by.
  auto at = [&](std::size_t r, std::size_t c) -> double& { return ndu[r * (P + 1) + c]; };
  at(0, 0) = 1.0;
  for (std::size_t j = 1; j <= P; ++j) {
    left[j] = u - U[k + 1 - j];
    right[j] = U[k + j] - u;
    double saved = 0.0;
    for (std::size_t r = 0; r < j; ++r) {
      at(j, r) = right[r + 1] + left[j - r];
      double temp = at(j, r) != 0 ? at(r, j - 1) / at(j, r) : 0.0;
      at(r, j) = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    at(j, j) = saved;
  }
  for (std::size_t j = 0; j <= P; ++j) N[k - P + j] = at(j, P);
  // Derivative: p * (N_{i,p-1}/(U[i+p]-U[i]) - N_{i+1,p-1}/(U[i+p+1]-U[i+1])).
  if (P >= 1) {
    std::vector<double> lower(P + 1, 0.0);  // N_{k-p+1+j, p-1}
    // Slot 0 stays 0 because that lower-degree function vanishes on span k; lower[j] thus belongs
    // to function k - P + j and lower[j + 1] to its right neighbour.
    for (std::size_t j = 0; j < P; ++j) lower[j + 1] = at(j, P - 1);
    for (std::size_t j = 0; j <= P; ++j) {
      std::size_t i = k - P + j;
      double a = 0, b = 0;
      double d1 = U[i + P] - U[i];
      double d2 = U[i + P + 1] - U[i + 1];
      if (d1 > 0) a = lower[j] / d1;
      if (j + 1 <= P && d2 > 0) b = lower[j + 1] / d2;
      dN[i] = static_cast<double>(P) * (a - b);
    }
  }
}

// Solves A x = B (n x n, three right-hand sides) by Gaussian elimination with partial pivoting.
bool solve(std::vector<double>& A, std::vector<Vec3>& B, std::size_t n) {
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(A[r * n + c]) > std::abs(A[piv * n + c])) piv = r;
    // With no usable pivot the conditions do not fix the control points. A and B are left half
    // changed.
    if (std::abs(A[piv * n + c]) < 1e-14) return false;
    if (piv != c) {
      for (std::size_t j = 0; j < n; ++j) std::swap(A[c * n + j], A[piv * n + j]);
      std::swap(B[c], B[piv]);
    }
    for (std::size_t r = c + 1; r < n; ++r) {
      double f = A[r * n + c] / A[c * n + c];
      if (f == 0) continue;
      for (std::size_t j = c; j < n; ++j) A[r * n + j] -= f * A[c * n + j];
      B[r] = B[r] - B[c] * f;
    }
  }
  for (std::size_t c = n; c-- > 0;) {
    Vec3 s = B[c];
    for (std::size_t j = c + 1; j < n; ++j) s = s - B[j] * A[c * n + j];
    B[c] = s * (1.0 / A[c * n + c]);
  }
  return true;
}

}  // namespace

// Example: 5 points of degree 3 give 0 0 0 0 0.5 1 1 1 1, the one inner knot being (4 - 3) / 2.
std::vector<double> clamped_uniform_knots(std::size_t count, int degree) {
  const std::size_t p = static_cast<std::size_t>(std::max(1, degree));
  std::vector<double> U(count + p + 1, 0.0);
  const std::size_t inner = count > p ? count - p : 1;
  for (std::size_t i = 0; i < U.size(); ++i) {
    if (i <= p) U[i] = 0.0;
    else if (i >= count) U[i] = 1.0;
    else U[i] = static_cast<double>(i - p) / static_cast<double>(inner);
  }
  return U;
}

std::optional<Spline3> interpolate_fit_points(const std::vector<Vec3>& fit_in, int degree,
                                              std::optional<Vec3> t0, std::optional<Vec3> t1) {
  std::vector<Vec3> fit;
  // Neighbours alone are compared, so a closed loop keeps its last point equal to the first. A
  // zero chord would give two points the same parameter and a singular system.
  for (const auto& q : fit_in)
    if (fit.empty() || length(q - fit.back()) > 1e-12) fit.push_back(q);
  if (fit.size() < 2) return std::nullopt;
  const std::size_t n = fit.size();
  if (n > kMaxInterpolatedPoints) {
    Spline3 s;
    s.degree = 1;
    s.control = fit;
    s.knots = clamped_uniform_knots(n, 1);
    return s;
  }
  // Chord-length parameters.
  std::vector<double> u(n, 0.0);
  double total = 0;
  for (std::size_t k = 1; k < n; ++k) total += length(fit[k] - fit[k - 1]);
  for (std::size_t k = 1; k < n; ++k) u[k] = u[k - 1] + length(fit[k] - fit[k - 1]) / total;
  u[n - 1] = 1.0;

  const bool has0 = t0 && length(*t0) > 0, has1 = t1 && length(*t1) > 0;
  const std::size_t count = n + (has0 ? 1 : 0) + (has1 ? 1 : 0);
  // Two points alone give degree 1, but with both tangents there are 4 conditions and a cubic
  // fits.
  int p = std::clamp(degree, 1, static_cast<int>(count) - 1);
  const std::size_t P = static_cast<std::size_t>(p);
  std::vector<double> U(count + P + 1, 0.0);
  for (std::size_t i = count; i < U.size(); ++i) U[i] = 1.0;
  const std::size_t inner = count - P - 1;
  if (!has0 && !has1) {
    // Averaging the parameters keeps every knot span supported by data (no singular system).
    for (std::size_t j = 1; j <= inner; ++j) {
      double s = 0;
      for (std::size_t i = j; i < j + P; ++i) s += u[i];
      // Example: 5 evenly spaced points and degree 3 have one inner knot, (0.25 + 0.5 + 0.75) / 3
      // = 0.5.
      U[j + P] = s / static_cast<double>(P);
    }
  } else {
    // With extra derivative conditions, place the inner knots at evenly spaced fractional
    // positions of the parameter list.
    for (std::size_t j = 1; j <= inner; ++j) {
      // Example: 5 evenly spaced points, both tangents, degree 3: inner is 3, pos is 1, 2, 3 and
      // the knots are 0.25, 0.5, 0.75.
      double pos = static_cast<double>(j) * static_cast<double>(n - 1) / static_cast<double>(inner + 1);
      std::size_t i = static_cast<std::size_t>(pos);
      double f = pos - static_cast<double>(i);
      U[j + P] = i + 1 < n ? (1 - f) * u[i] + f * u[i + 1] : u[n - 1];
    }
  }
  std::vector<double> A(count * count, 0.0);
  std::vector<Vec3> B(count);
  std::vector<double> N, dN;
  std::size_t row = 0;
  // Called count times in all, for n points plus the tangents present, so the matrix comes out
  // square and full.
  auto add_row = [&](double uu, bool derivative, Vec3 rhs) {
    basis(U, p, count, uu, N, dN);
    const auto& src = derivative ? dN : N;
    for (std::size_t i = 0; i < count; ++i) A[row * count + i] = src[i];
    B[row] = rhs;
    ++row;
  };
  // Unit tangents are scaled to the parameterisation's speed (total chord length).
  add_row(0.0, false, fit[0]);
  if (has0) add_row(0.0, true, normalized(*t0) * total);
  for (std::size_t k = 1; k + 1 < n; ++k) add_row(u[k], false, fit[k]);
  if (has1) add_row(1.0, true, normalized(*t1) * total);
  add_row(1.0, false, fit[n - 1]);
  if (!solve(A, B, count)) return std::nullopt;
  Spline3 s;
  s.degree = p;
  s.control = std::move(B);
  s.knots = std::move(U);
  return s;
}

}  // namespace velkora::dxf
