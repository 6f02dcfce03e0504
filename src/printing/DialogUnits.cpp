#include "printing/DialogUnits.h"

#include <QFontMetrics>

namespace tarvell::printing {
namespace {

// a * b / c rounded to the nearest integer, halves away from zero (the platform's MulDiv).
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

QRect DialogUnits::Map(int x, int y, int width, int height) const {
    const int left = MulDiv(x, baseX, 4);
    const int top = MulDiv(y, baseY, 8);
    const int right = MulDiv(x + width, baseX, 4);
    const int bottom = MulDiv(y + height, baseY, 8);
    return {left, top, right - left, bottom - top};
}

QSize DialogUnits::MapSize(int width, int height) const {
    return Map(0, 0, width, height).size();
}

DialogUnits DialogUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Half the width of 26 letters, rounded up at .5 in integer steps.
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

} // namespace tarvell::printing
