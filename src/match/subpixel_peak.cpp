#include "match/subpixel_peak.h"

#include <cmath>

namespace ocelo {

namespace {

// The vertex of b x + d x^2 when it is a maximum less than half a cell away.
double axisVertex(double b, double d) {
    if (!(d < 0)) return 0;
    const double x = -b / (2 * d);
    return std::fabs(x) < 0.5 ? x : 0;
}

// The vertex of the parabola through (-1, l), (0, m), (1, r).
double lineVertex(double l, double m, double r) {
    if (!(std::isfinite(l) && std::isfinite(m) && std::isfinite(r))) return 0;
    return axisVertex((r - l) / 2, (l - 2 * m + r) / 2);
}

}  // namespace

void subpixelOffsets(const double (&v)[3][3], double& rows, double& cols) {
    rows = cols = 0;
    bool all_numbers = true;
    for (const auto& line : v)
        for (double value : line) all_numbers = all_numbers && std::isfinite(value);
    if (!all_numbers) {
        cols = lineVertex(v[1][0], v[1][1], v[1][2]);
        rows = lineVertex(v[0][1], v[1][1], v[2][1]);
        return;
    }
    // f(x, y) = a + b x + c y + d x^2 + e y^2 + g x y, x along the columns
    // and y along the rows, fitted by least squares: on the 3 x 3 grid the
    // linear, square and cross terms separate into sums of columns and rows.
    double column[3] = {0, 0, 0}, row[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            column[b] += v[a][b];
            row[a] += v[a][b];
        }
    const double b = (column[2] - column[0]) / 6, d = (column[0] - 2 * column[1] + column[2]) / 6;
    const double c = (row[2] - row[0]) / 6, e = (row[0] - 2 * row[1] + row[2]) / 6;
    const double g = (v[0][0] - v[0][2] - v[2][0] + v[2][2]) / 4;
    // The gradient's zero: [2d g; g 2e] (x, y) = -(b, c).
    const double det = 4 * d * e - g * g;
    if (d < 0 && e < 0 && det > 0) {
        const double x = (g * c - 2 * e * b) / det;
        const double y = (g * b - 2 * d * c) / det;
        if (std::fabs(x) < 0.5 && std::fabs(y) < 0.5) {
            cols = x;
            rows = y;
            return;
        }
    }
    cols = axisVertex(b, d);
    rows = axisVertex(c, e);
}

}  // namespace ocelo
