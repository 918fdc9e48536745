/*
 * Derives a font's layout units from the measured width of 52 letters and the font's height.
 */
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QFontMetrics>

QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The halving rounds up: a width of 390 gives 15, then 16 / 2 = 8 for an average of 7.5.
    return QSize((letters / 26 + 1) / 2, metrics.height());
}
