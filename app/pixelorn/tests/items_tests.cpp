/*
 * Checks the crop grid's drawing pixel by pixel, its change signals, the pen-to-mouse translation
 * of the tablet listener, and the use of both types from QML. The drawing tests paint an item
 * straight into an image through paintGrid and then probe single pixels. The listener test sends
 * hand-made pen events to a recorder object and compares what arrived, in order.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTabletEvent>

#include <memory>

#include "cropgrid.h"
#include "tabletlistener.h"

namespace {

// Paints without a window or scene. The image starts fully transparent, so pixels left untouched
// or erased read alpha 0.
QImage paintGrid(CropGrid &grid, int width, int height)
{
    grid.setSize(QSizeF(width, height));
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    grid.paint(&painter);
    // Painting ends before the return, which would otherwise hand out the image while a painter is
    // still active on it.
    painter.end();
    return image;
}

// All four channels must match exactly, so a blended edge pixel counts as neither white nor black.
bool isWhite(const QImage &image, int x, int y)
{
    return image.pixel(x, y) == qRgba(255, 255, 255, 255);
}

bool isBlack(const QImage &image, int x, int y)
{
    return image.pixel(x, y) == qRgba(0, 0, 0, 255);
}

TEST(CropGridTest, InnerLinesSitAtTheGridFractions)
{
    // The expected positions rest on the starting values of 3 rows, 3 columns and pen size 3:
    // lines fall every 300 / 3 = 100 pixels across and every 150 / 3 = 50 down.
    CropGrid grid;
    const QImage image = paintGrid(grid, 300, 150);
    // Horizontal lines at y 50 and 100 from x 10 to 290; vertical at x 100 and 200.
    EXPECT_TRUE(isWhite(image, 50, 50));
    EXPECT_TRUE(isWhite(image, 250, 100));
    EXPECT_TRUE(isWhite(image, 100, 75));
    EXPECT_TRUE(isWhite(image, 200, 30));
    // The outline shows beside the white line, and the erased background is transparent.
    EXPECT_TRUE(isBlack(image, 50, 53));
    EXPECT_EQ(qAlpha(image.pixel(50, 75)), 0);
    EXPECT_EQ(qAlpha(image.pixel(150, 30)), 0);
    // Border at the pen inset.
    EXPECT_TRUE(isWhite(image, 150, 3));
    EXPECT_TRUE(isWhite(image, 3, 40));
}

TEST(CropGridTest, OneRowAndColumnDrawBorderAndHandlesOnly)
{
    CropGrid grid;
    grid.setRows(1);
    grid.setCols(1);
    const QImage image = paintGrid(grid, 300, 150);
    // (50, 50) and (100, 75) lie on inner lines of the 3 by 3 grid tested above; with one row and
    // one column nothing may be drawn there.
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 75)), 0);
    EXPECT_TRUE(isWhite(image, 150, 3));
    // Handle at the middle of the left edge is 9 wide in white.
    EXPECT_TRUE(isWhite(image, 7, 75));
    EXPECT_TRUE(isBlack(image, 9, 75));
}

TEST(CropGridTest, PenSizeOneNarrowsEverything)
{
    CropGrid grid;
    grid.setPenSize(1);
    const QImage image = paintGrid(grid, 300, 150);
    // The black outline now starts one pixel from the line's centre, at y 51, and y 53, still
    // black with pen size 3, is already transparent.
    EXPECT_TRUE(isWhite(image, 50, 50));
    EXPECT_TRUE(isBlack(image, 50, 51));
    EXPECT_EQ(qAlpha(image.pixel(50, 53)), 0);
    EXPECT_TRUE(isWhite(image, 150, 1));
}

TEST(CropGridTest, ChangesNotifyOnlyWhenTheValueDiffers)
{
    CropGrid grid;
    QSignalSpy rows(&grid, &CropGrid::rowsChanged);
    QSignalSpy cols(&grid, &CropGrid::colsChanged);
    QSignalSpy pen(&grid, &CropGrid::penSizeChanged);
    // Each property already holds 3, so these calls must not signal.
    grid.setRows(3);
    grid.setCols(3);
    grid.setPenSize(3);
    EXPECT_EQ(rows.count() + cols.count() + pen.count(), 0);
    grid.setRows(4);
    grid.setCols(2);
    grid.setPenSize(2);
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(cols.count(), 1);
    EXPECT_EQ(pen.count(), 1);
}

// Keeps the type of each event in delivery order, and the position and button of the latest mouse
// release.
class EventRecorder : public QObject
{
public:
    bool event(QEvent *event) override
    {
        types.append(event->type());
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            position = mouse->position();
            button = mouse->button();
        }
        return QObject::event(event);
    }
    QList<QEvent::Type> types;
    QPointF position;
    Qt::MouseButton button = Qt::NoButton;
};

TEST(TabletListenerTest, PenReleaseIsFollowedByOneMouseRelease)
{
    EventRecorder target;
    TabletListener listener;
    listener.listenTo(&target);

    // The local point (12, 34) and the global point (112, 134) differ on purpose for the check: a
    // mouse release built with the two swapped would fail the position comparison.
    const auto tablet = [](QEvent::Type type) {
        return std::make_unique<QTabletEvent>(type, QPointingDevice::primaryPointingDevice(),
                                              QPointF(12, 34), QPointF(112, 134), 0.5, 0.f, 0.f, 0.f,
                                              0.f, 0.f, Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
    };
    // sendEvent takes no ownership; the temporary pointer lives until the end of the statement,
    // past the synchronous delivery.
    QCoreApplication::sendEvent(&target, tablet(QEvent::TabletPress).get());
    QCoreApplication::sendEvent(&target, tablet(QEvent::TabletMove).get());
    EXPECT_EQ(target.types, (QList<QEvent::Type>{QEvent::TabletPress, QEvent::TabletMove}));

    target.types.clear();
    QCoreApplication::sendEvent(&target, tablet(QEvent::TabletRelease).get());
    // The mouse release comes first because the listener sends it from its filter, before the pen
    // event reaches the object.
    EXPECT_EQ(target.types, (QList<QEvent::Type>{QEvent::MouseButtonRelease, QEvent::TabletRelease}));
    EXPECT_EQ(target.position, QPointF(12, 34));
    EXPECT_EQ(target.button, Qt::LeftButton);
}

TEST(PixelornModule, DeclaresTheShellItems)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport pixelorn 1.0\n"
                      "Item { property var grid: CropGrid { rows: 2; cols: 5 }\n"
                      "       property var listener: TabletListener {} }",
                      QUrl());
    // The caller owns what create() returns. Declared after the engine, the object is also
    // destroyed before it.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *grid = qvariant_cast<CropGrid *>(root->property("grid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cols(), 5);
    EXPECT_TRUE(qvariant_cast<TabletListener *>(root->property("listener")));

    QQmlComponent missingRequired(&engine);
    // Leaves out cols, which must make creation fail and return null.
    missingRequired.setData("import pixelorn 1.0\nCropGrid { rows: 2 }", QUrl());
    std::unique_ptr<QObject> incomplete(missingRequired.create());
    EXPECT_FALSE(incomplete);
}

} // namespace
