// The toolbar's pictures may be drawn ahead on a helper thread while the program sets itself up: every picture,
// at both scales, must be the one the toolbar would draw itself.
#include "shell/MainFormIcons.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>
#include <vector>

TEST(ToolbarPictures, DrawnAheadAreTheOnesDrawnDirectly)
{
    using quorvel::ToolIcon;
    const auto pictures = [] {
        std::vector<QImage> out;
        for (int k = 0; k <= static_cast<int>(ToolIcon::Warning); ++k) {
            const QIcon icon = quorvel::toolIcon(static_cast<ToolIcon>(k));
            for (int side : {24, 48}) out.push_back(icon.pixmap(QSize(side, side), 1.0).toImage());
        }
        return out;
    };
    const std::vector<QImage> direct = pictures();
    quorvel::prepareToolIcons();
    const std::vector<QImage> ahead = pictures();
    ASSERT_EQ(ahead.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        EXPECT_FALSE(direct[i].isNull()) << i;
        EXPECT_EQ(ahead[i], direct[i]) << "picture " << i / 2 << " at " << (i % 2 ? 48 : 24) << " px";
    }
}
