/*
 * Keeps a tone curve as evenly spaced samples, computed from either a built-in piecewise
 * polynomial or a spline through loaded knots. Loading checks the knots, derives their second
 * derivatives and then resamples the curve through getValue. Malformed knots bring back the
 * default curve, so a usable one is in place after construction and after each load.
 */
#include <sensortone/tonecurve.h>

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCurveSize = int(ToneCurve::kFullScale) + 1;

double cubeInSinglePrecision(double x)
{
    // The cube is rounded to float while the other terms stay double; plain x * x * x would change
    // the low digits of the curve.
    const float f = static_cast<float>(x);
    return static_cast<double>(f * f * f);
}

double defaultCurveValue(double x)
{
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    if (x <= 0.1)
        return 10.964 * cubeInSinglePrecision(x) + 0.79036 * x;
    if (x <= 0.32)
        return -6.1457 * cubeInSinglePrecision(x) + 5.1329 * x * x + 0.27707 * x + 0.01711;
    if (x <= 0.66)
        return -1.0319 * cubeInSinglePrecision(x) + 0.22365 * x * x + 1.848 * x - 0.15046;
    return 1.7838 * x * x * x - 5.3515 * x * x + 5.5276 * x - 0.95997;
}

} // namespace

ToneCurve::ToneCurve()
{
    generateToneCurve();
}

void ToneCurve::loadDefault()
{
    knotX.clear();
    knotY.clear();
    secondDerivatives.clear();
    defaultCurve = true;
    generateToneCurve();
}

void ToneCurve::load(const float *points, unsigned int count)
{
    const unsigned int pairs = count / 2;
    bool usable = points && count % 2 == 0 && pairs >= 2;
    for (unsigned int i = 0; usable && i < pairs; ++i) {
        const float x = points[2 * i];
        const float y = points[2 * i + 1];
        // Strictly rising x keeps the spline's divisions away from zero, and a NaN fails these
        // comparisons.
        usable = x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f && (i == 0 || x > points[2 * (i - 1)]);
    }
    if (!usable) {
        qWarning() << "Tone curve points are malformed, using the default curve; values:" << count;
        loadDefault();
        return;
    }
    knotX.resize(pairs);
    knotY.resize(pairs);
    for (unsigned int i = 0; i < pairs; ++i) {
        knotX[i] = points[2 * i];
        knotY[i] = points[2 * i + 1];
    }
    // Must precede generateToneCurve, which reads these values through getValue once defaultCurve
    // is false.
    calculateSecondDerivativeOfPoints();
    defaultCurve = false;
    generateToneCurve();
}

void ToneCurve::generateToneCurve()
{
    curve.resize(kCurveSize);
    for (int i = 0; i < kCurveSize; ++i)
        curve[i] = static_cast<float>(getValue(static_cast<float>(i) / ToneCurve::kFullScale) * ToneCurve::kFullScale);
}

double ToneCurve::getValue(double x) const
{
    if (defaultCurve || knotX.size() < 2)
        return defaultCurveValue(x);

    const qsizetype last = knotX.size() - 1;
    // Outside the knots the curve stays flat at the end values.
    if (x >= knotX[last])
        return knotY[last];
    if (x <= knotX[0])
        return knotY[0];
    qsizetype lo = 0;
    qsizetype hi = last;
    // Bisection keeps knotX[lo] <= x < knotX[hi] until the two are neighbours.
    while (hi - lo > 1) {
        const qsizetype mid = (lo + hi) / 2;
        if (knotX[mid] > x)
            hi = mid;
        else
            lo = mid;
    }
    const double h = double(knotX[hi]) - knotX[lo];
    const double a = (knotX[hi] - x) / h;
    const double b = 1.0 - a;
    // Linear blend plus a cubic term that vanishes at both knots. For knots (0, 0), (0.5, 0.25),
    // (1, 1) and x 0.25, the blend 0.125 and the term -0.03125 give 0.09375.
    const double y = a * knotY[lo] + b * knotY[hi]
        + ((a * a * a - a) * secondDerivatives[lo] + (b * b * b - b) * secondDerivatives[hi]) * h * h / 6.0;
    // A spline can overshoot between knots.
    return std::clamp(y, 0.0, 1.0);
}

double ToneCurve::getValueInverse(double y) const
{
    if (y <= 0.09)
        return -4.589 * cubeInSinglePrecision(y) + 1.1483 * y;
    if (y <= 0.43)
        return 0.27303 * cubeInSinglePrecision(y) - 1.3128 * y * y + 1.2664 * y - 0.0035444;
    if (y <= 0.87)
        return 4.6821 * cubeInSinglePrecision(y) - 7.0005 * y * y + 3.7121 * y - 0.3541;
    return -13.384 * y * y * y + 40.153 * y * y - 37.311 * y + 11.543;
}

bool ToneCurve::isEmpty() const
{
    return curve.isEmpty();
}

bool ToneCurve::isDefault() const
{
    return defaultCurve;
}

QList<float> ToneCurve::getCurve() const
{
    return curve;
}

void ToneCurve::calculateSecondDerivativeOfPoints()
{
    const qsizetype n = knotX.size();
    // The end knots keep 0, so the curve has no bend there.
    secondDerivatives.fill(0.0f, n);
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const float before = (knotY[i] - knotY[i - 1]) / (knotX[i] - knotX[i - 1]);
        const float after = (knotY[i + 1] - knotY[i]) / (knotX[i + 1] - knotX[i]);
        // A local estimate: the change of slope over half the distance between the outer
        // neighbours. In the knots above, slopes 0.5 and 1.5 over 0.5 give 2.
        secondDerivatives[i] = (after - before) / ((knotX[i + 1] - knotX[i - 1]) / 2.0f);
    }
}
