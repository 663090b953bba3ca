#pragma once
// Window transparency. Each call sets the window's whole transparency state, replacing what an earlier
// call set: an opacity, and/or a key colour whose pixels are to be fully transparent.

class QWidget;

namespace quorvel::os {

enum class AlphaVariant {
    Opacity,                  // opacity = value
    OpacityBlackTransparent,  // opacity = value, black pixels transparent
    GreyTransparent,          // pixels of RGB(128,128,128) transparent; value not used
    SilverTransparent,        // pixels of RGB(192,192,192) transparent; value not used
};

// Qt has no colour-key transparency, so the key colour is left on the widget under this dynamic property
// (a QColor; absent when no key is in force) for the widget's own painting to honour.
inline constexpr char ColorKeyProperty[] = "quorvelColorKey";

// value 0 (invisible) to 255 (opaque), clamped; a null widget is ignored.
void setWindowAlpha(QWidget* widget, int value, AlphaVariant variant);

}  // namespace quorvel::os
