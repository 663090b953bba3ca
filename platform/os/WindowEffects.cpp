/*
 * Maps a transparency choice to a window opacity and a key-colour property, writing both in each
 * case.
 */
#include "platform/os/WindowEffects.h"

#include <QColor>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace quorvel::os {

void setWindowAlpha(QWidget* widget, int value, AlphaVariant variant)
{
    if (!widget) return;
    // Clamping turns 300 into 255, hence 1.0; the floating-point divisor keeps 128 at about 0.502
    // instead of 0.
    const qreal opacity = std::clamp(value, 0, 255) / 255.0;
    switch (variant) {
    case AlphaVariant::Opacity:
        widget->setWindowOpacity(opacity);
        // An invalid QVariant removes the dynamic property, so an earlier key colour does not
        // linger.
        widget->setProperty(ColorKeyProperty, QVariant());
        break;
    case AlphaVariant::OpacityBlackTransparent:
        widget->setWindowOpacity(opacity);
        widget->setProperty(ColorKeyProperty, QColor(0, 0, 0));
        break;
    // A key colour alone leaves the window itself fully opaque.
    case AlphaVariant::GreyTransparent:
        widget->setWindowOpacity(1.0);
        widget->setProperty(ColorKeyProperty, QColor(128, 128, 128));
        break;
    case AlphaVariant::SilverTransparent:
        widget->setWindowOpacity(1.0);
        widget->setProperty(ColorKeyProperty, QColor(192, 192, 192));
        break;
    }
}

}  // namespace quorvel::os
