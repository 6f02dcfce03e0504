#pragma once

#include <QFont>
#include <QRect>

namespace tarvell::printing {

// Dialog units of a font, as dialog templates measure their controls: a horizontal unit is a
// quarter of the font's average character width, a vertical unit an eighth of its height.
struct DialogUnits {
    int baseX = 0; // average character width in pixels
    int baseY = 0; // font height in pixels

    // Pixels of a rectangle given in dialog units; edges are mapped, so adjacent rectangles
    // stay adjacent.
    QRect Map(int x, int y, int width, int height) const;
    QSize MapSize(int width, int height) const;
};

// The units of `font`: its average width over "A".."Z" and "a".."z", rounded to whole pixels
// the way the Windows dialog manager rounds it, and its height.
DialogUnits DialogUnitsOf(const QFont& font);

} // namespace tarvell::printing
