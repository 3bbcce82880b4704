/*
 * Smooths or differentiates an evenly spaced series by fitting a polynomial to each window of 2 x
 * width + 1 samples. PolynomialFit prepares the matrices once per call, since the nodes are 0..m-1
 * in every window. Smoothing turns the fit into fixed weights (NodeWeights) and slides them over
 * the data; the derivative refits each window and evaluates the slope with Derivative. Both fill
 * the first and last `width` results from the end windows, reading the tail backwards so that it
 * can be treated like the head.
 */
#include "sdk/framework/sg_smooth.h"

#include <cmath>
#include <cstddef>

#include "sdk/framework/float_mat.h"

namespace vqailib {

namespace {

double IntPower(double base, int exponent) {
    // Exponent 0 gives 1 even for base 0, which the fit's first node and the slope at node 0 rely
    // on.
    double value = 1.0;
    for (int e = 0; e < exponent; ++e) {
        value *= base;
    }
    return value;
}

// A[i][j] = i^j for the nodes i = 0..m-1 and the powers j = 0..degree.
float_mat Vandermonde(int m, int degree) {
    float_mat a(static_cast<size_t>(m), static_cast<size_t>(degree) + 1, 0.0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j <= degree; ++j) {
            a[static_cast<size_t>(i)][static_cast<size_t>(j)] = IntPower(i, j);
        }
    }
    return a;
}

// The least-squares fit of a degree-d polynomial to m samples at the nodes
// 0..m-1: coefficients = (A^T A)^-1 A^T b.
class PolynomialFit {
public:
    PolynomialFit(int m, int degree)
        : at_(transpose(Vandermonde(m, degree))), normal_inverse_(invert(at_ * transpose(at_))) {}

    // Coefficients p[0..degree] of the fit to b (m values).
    std::vector<double> Coefficients(const std::vector<double>& b) const {
        // The samples enter as a one-row matrix and are transposed to a column, so p has degree +
        // 1 rows and one column.
        const float_mat p = normal_inverse_ * (at_ * transpose(float_mat(b)));
        std::vector<double> coefficients(p.nr_rows());
        for (size_t j = 0; j < p.nr_rows(); ++j) {
            coefficients[j] = p[j][0];
        }
        return coefficients;
    }

private:
    // Must stay declared before normal_inverse_: members are initialised in this order, and the
    // inverse is computed from at_.
    float_mat at_;
    float_mat normal_inverse_;
};

// Weights that give the fitted value at `node` as a sum over the window.
std::vector<double> NodeWeights(const PolynomialFit& fit, int m, int node) {
    // Fitting a lone 1 at `node` and evaluating at each i gives that sample's influence on every
    // fitted value. The influence is symmetric between nodes, so the same numbers are the weights
    // of all samples for the value at `node`. For m 3 and degree 1, node 0 gets 5/6, 1/3, -1/6 and
    // node 1 gets 1/3 three times.
    std::vector<double> impulse(static_cast<size_t>(m), 0.0);
    impulse[static_cast<size_t>(node)] = 1.0;
    const std::vector<double> p = fit.Coefficients(impulse);
    std::vector<double> weights(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        double w = p[0];
        for (size_t j = 1; j < p.size(); ++j) {
            w += IntPower(i, static_cast<int>(j)) * p[j];
        }
        weights[static_cast<size_t>(i)] = w;
    }
    return weights;
}

// The fitted polynomial's derivative at `node`.
double Derivative(const std::vector<double>& p, int node) {
    double d = p.size() > 1 ? p[1] : 0.0;
    for (size_t j = 2; j < p.size(); ++j) {
        d += static_cast<double>(j) * p[j] * IntPower(node, static_cast<int>(j) - 1);
    }
    return d;
}

bool Usable(size_t n, int width, int degree, int min_degree) {
    // Width is tested first, so the cast to size_t never sees a negative number. Width 2 means 5
    // nodes, a degree of at most 4 and at least 6 values.
    return width >= 1 && degree >= min_degree && degree < 2 * width + 1 && n >= 2 * static_cast<size_t>(width) + 2;
}

}  // namespace

std::vector<double> sg_smooth(const std::vector<double>& v, int width, int degree) {
    const size_t n = v.size();
    std::vector<double> r(n, 0.0);
    if (!Usable(n, width, degree, 0)) {
        return r;
    }
    const size_t w = static_cast<size_t>(width);
    const size_t m = 2 * w + 1;
    if (degree == 0) {
        // The ends average just the samples from the border up to i: r[0] is v[0], r[1] the mean
        // of v[0] and v[1], and likewise from the back.
        for (size_t i = 0; i < w; ++i) {
            const double weight = 1.0 / static_cast<double>(i + 1);
            double head = 0.0;
            double tail = 0.0;
            for (size_t j = 0; j <= i; ++j) {
                head += v[j] * weight;
                tail += v[n - 1 - i + j] * weight;
            }
            r[i] = head;
            r[n - 1 - i] = tail;
        }
        const double weight = 1.0 / static_cast<double>(m);
        for (size_t i = 0; i + m <= n; ++i) {
            double sum = 0.0;
            for (size_t j = 0; j < m; ++j) {
                sum += v[i + j] * weight;
            }
            r[i + w] = sum;
        }
        return r;
    }
    const PolynomialFit fit(static_cast<int>(m), degree);
    for (size_t i = 0; i < w; ++i) {
        const std::vector<double> c = NodeWeights(fit, static_cast<int>(m), static_cast<int>(i));
        double head = 0.0;
        double tail = 0.0;
        for (size_t j = 0; j < m; ++j) {
            head += c[j] * v[j];
            // By symmetry the head's weights serve the tail when its samples are read from the
            // last one backwards.
            tail += c[j] * v[n - 1 - j];
        }
        r[i] = head;
        r[n - 1 - i] = tail;
    }
    const std::vector<double> c = NodeWeights(fit, static_cast<int>(m), width);
    // Full windows fill r[w] to r[n - 1 - w], exactly what the end loop left open.
    for (size_t i = 0; i + m <= n; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < m; ++j) {
            sum += c[j] * v[i + j];
        }
        r[i + w] = sum;
    }
    return r;
}

std::vector<double> sg_derivative(const std::vector<double>& v, int width, int degree, double h) {
    const size_t n = v.size();
    std::vector<double> r(n, 0.0);
    if (!Usable(n, width, degree, 1) || h == 0.0 || !std::isfinite(h)) {
        return r;
    }
    const size_t w = static_cast<size_t>(width);
    const size_t m = 2 * w + 1;
    const PolynomialFit fit(static_cast<int>(m), degree);
    std::vector<double> b(m);

    for (size_t j = 0; j < m; ++j) {
        // The nodes are one apart, so dividing the samples by h turns a slope per index into a
        // slope per unit: steps of 4 at h 2 give 2.
        b[j] = v[j] / h;
    }
    std::vector<double> p = fit.Coefficients(b);
    for (size_t j = 0; j <= w; ++j) {
        r[j] = Derivative(p, static_cast<int>(j));
    }

    for (size_t j = 0; j < m; ++j) {
        b[j] = v[n - 1 - j] / h;
    }
    p = fit.Coefficients(b);
    for (size_t j = 0; j <= w; ++j) {
        // The window was read backwards, which reverses the sign of the slope.
        r[n - 1 - j] = -Derivative(p, static_cast<int>(j));
    }

    // The first and last windows already supplied their centre nodes (j == w above), so this loop
    // skips both. With n = 2 x width + 2 it does not run at all, and the two ends meet without a
    // gap.
    for (size_t i = 1; i + m < n; ++i) {
        for (size_t j = 0; j < m; ++j) {
            b[j] = v[i + j] / h;
        }
        r[i + w] = Derivative(fit.Coefficients(b), width);
    }
    return r;
}

}  // namespace vqailib
