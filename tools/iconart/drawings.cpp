/*
 * Draws small user-interface pictures by name with QPainter and returns them as images. drawIcon
 * looks the name up in a table of drawing functions, built on first use, and runs the match on a
 * transparent canvas; drawAnimation renders the frames of one spinner and reduces them to indexed
 * colour. The drawings share a Box, which turns fractions into pixels, and small helpers that
 * build paths for stroke and fill to paint. Where shapes overlap the later one covers the earlier,
 * so the order of calls within a drawing matters. An unknown name or an empty size yields a
 * default-constructed result.
 */
#include "drawings.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <functional>

namespace {

// The theme's colours that the artwork uses.
const QColor kBase10(0xF2, 0xF4, 0xF8);
const QColor kBase20(0xAC, 0xB0, 0xB6);
const QColor kBase30(0x87, 0x8D, 0x96);
const QColor kBase50(0x4D, 0x51, 0x58);
// No shape is painted in this colour: it is the background that the spinner's soft edges are
// blended towards.
const QColor kBase90(0x12, 0x14, 0x19);
const QColor kPrimary50(0x60, 0x6B, 0xFF);
const QColor kPrimary70(0x46, 0x53, 0xFF);
// Band colour of the alpha application icon; the next one marks the beta icon.
const QColor kAlert50(0xC0, 0x35, 0x35);
const QColor kUpdating50(0x99, 0xA0, 0xFF);
const QColor kWarning20(0xFF, 0xD9, 0x67);

// Drawing area: points are given as fractions of the width and height, lengths as fractions of
// the shorter side, so one drawing serves every pixel size.
struct Box {
    double w;
    double h;
    double s() const { return std::min(w, h); }
    QPointF at(double fx, double fy) const { return {fx * w, fy * h}; }
    QRectF rect(double fx, double fy, double fw, double fh) const { return {fx * w, fy * h, fw * w, fh * h}; }
    // Scaling by the shorter side keeps circles round and strokes even in a box that isn't square:
    // at 40 by 20, len(0.1) is 2 while at(0.1, 0.1) is the point (4, 2).
    double len(double f) const { return f * s(); }
};

using Drawing = std::function<void(QPainter &, const Box &)>;

// The round caps reach half the width past both ends of an open path, so end points have to keep
// that distance from the edge of the box or the stroke is cut off.
QPen strokePen(const QColor &color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void stroke(QPainter &p, const QPainterPath &path, const QColor &color, double width)
{
    p.strokePath(path, strokePen(color, width));
}

void fill(QPainter &p, const QPainterPath &path, const QColor &color)
{
    p.fillPath(path, color);
}

// Takes the points as fractions, not pixels, and scales them through the box; helpers such as
// circle and roundedRect expect values that are scaled already.
QPainterPath polyline(const Box &b, std::initializer_list<QPointF> fractions, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &f : fractions) {
        const QPointF point = b.at(f.x(), f.y());
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    // Closing gives the start point a proper join when stroked. Ending on the same point without
    // it would leave two caps there.
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// An arrow head at `tip` pointing along `angleDegrees` (0 = right, 90 = down).
QPainterPath arrowHead(QPointF tip, double angleDegrees, double length)
{
    const double a = qDegreesToRadians(angleDegrees);
    // From the tip, `back` leads to the middle of the base and `side` from there to a corner. With
    // angle 0 and length 10, back is (-10, 0) and side is (0, 7), so the base is 14 wide, 1.4
    // times the length.
    const QPointF back(-std::cos(a) * length, -std::sin(a) * length);
    const QPointF side(-std::sin(a) * length * 0.7, std::cos(a) * length * 0.7);
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip + back + side);
    path.lineTo(tip + back - side);
    path.closeSubpath();
    return path;
}

// A four-pointed star with curved sides; `waist` is how far the sides stay from the centre.
QPainterPath spark(QPointF c, double radius, double waist)
{
    QPainterPath path;
    path.moveTo(c.x(), c.y() - radius);
    // The waist places the control points, which the curve only bends towards. With radius 10 and
    // waist 2 the middle of each side lies 3.5 right or left of the centre and 3.5 above or below
    // it. A waist of half the radius would make the sides straight.
    path.quadTo(c.x() + waist, c.y() - waist, c.x() + radius, c.y());
    path.quadTo(c.x() + waist, c.y() + waist, c.x(), c.y() + radius);
    path.quadTo(c.x() - waist, c.y() + waist, c.x() - radius, c.y());
    path.quadTo(c.x() - waist, c.y() - waist, c.x(), c.y() - radius);
    return path;
}

// A head and shoulders inside the given rectangle.
QPainterPath person(const QRectF &r)
{
    QPainterPath path = circle({r.center().x(), r.top() + r.height() * 0.28}, r.width() * 0.22);
    QPainterPath shoulders;
    // The ellipse reaches below the rectangle on purpose: its top is at 0.56 of the height and its
    // own height is 0.88, which puts its centre at 0.56 + 0.44 = 1.0, the bottom edge. The upper
    // half alone thus forms the shoulders.
    const QRectF body(r.left() + r.width() * 0.1, r.top() + r.height() * 0.56, r.width() * 0.8, r.height() * 0.88);
    shoulders.moveTo(body.left(), r.bottom());
    // Starts at the left end and sweeps clockwise over the top to the right end, since positive Qt
    // angles run counter-clockwise.
    shoulders.arcTo(body, 180, -180);
    shoulders.lineTo(body.right(), r.bottom());
    shoulders.closeSubpath();
    // Uniting matters in a wide rectangle, where the head can dip into the shoulders. Two plain
    // subpaths would then leave a hole at the overlap under the default odd-even fill rule.
    return path.united(shoulders);
}

// A framed picture with a mountain and a sun, the motif of the image icons.
void picture(QPainter &p, const QRectF &r, const QColor &color, double lineWidth)
{
    // A stroke is centred on its path, so insetting the path by half the line width puts the outer
    // edge of the frame exactly on `r`.
    stroke(p, roundedRect(r.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2), lineWidth * 1.5),
           color, lineWidth);
    const QRectF inner = r.adjusted(lineWidth * 2, lineWidth * 2, -lineWidth * 2, -lineWidth * 2);
    QPainterPath mountains;
    mountains.moveTo(inner.left(), inner.bottom());
    mountains.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.4);
    mountains.lineTo(inner.left() + inner.width() * 0.55, inner.top() + inner.height() * 0.65);
    mountains.lineTo(inner.left() + inner.width() * 0.72, inner.top() + inner.height() * 0.5);
    mountains.lineTo(inner.right(), inner.bottom());
    mountains.closeSubpath();
    fill(p, mountains, color);
    fill(p, circle({inner.left() + inner.width() * 0.75, inner.top() + inner.height() * 0.25}, inner.height() * 0.12),
         color);
}

void lockBody(QPainter &p, const Box &b, bool open)
{
    fill(p, roundedRect(b.rect(0.08, 0.45, 0.84, 0.55), b.len(0.12)), kBase10);
    QPainterPath shackle;
    shackle.moveTo(b.at(0.25, 0.48));
    shackle.lineTo(b.at(0.25, 0.3));
    // The arc's rectangle has its centre at height 0.3 and its sides at 0.25 and 0.75, so the arc
    // begins exactly where the left leg ends and comes down in line with the right leg. Change
    // these numbers together.
    shackle.arcTo(b.rect(0.25, 0.05, 0.5, 0.5), 180, -180);
    // A closed shackle ends at 0.48, hidden in the body, whose top is at 0.45. An open one ends at
    // 0.32; in a square box its round cap adds 0.07, which leaves a gap of 0.06 above the body.
    shackle.lineTo(b.at(0.75, open ? 0.32 : 0.48));
    stroke(p, shackle, kBase10, b.len(0.14));
}

void brush(QPainter &p, const Box &b, bool add)
{
    // Handle from the top right down to a rounded tip at the bottom left.
    stroke(p, polyline(b, {{0.62, 0.1}, {0.32, 0.58}}), kBase10, b.len(0.12));
    QPainterPath tip;
    tip.moveTo(b.at(0.22, 0.55));
    tip.quadTo(b.at(0.45, 0.62), b.at(0.4, 0.78));
    tip.quadTo(b.at(0.25, 0.98), b.at(0.04, 0.95));
    // Returns to the starting point, so the outline is closed without closeSubpath.
    tip.quadTo(b.at(0.15, 0.85), b.at(0.22, 0.55));
    fill(p, tip, kBase10);
    const double width = b.len(0.1);
    stroke(p, polyline(b, {{0.62, 0.75}, {0.96, 0.75}}), kBase10, width);
    // Crosses the bar above at its middle, (0.79, 0.75), turning the minus into a plus. Both
    // strokes have the same length in a square box.
    if (add)
        stroke(p, polyline(b, {{0.79, 0.57}, {0.79, 0.93}}), kBase10, width);
}

// An invalid `band`, such as a default-constructed QColor, means that no band is drawn.
void appIcon(QPainter &p, const Box &b, const QColor &band)
{
    const QRectF face = b.rect(0.04, 0.04, 0.92, 0.92);
    QLinearGradient gradient(face.topLeft(), face.bottomRight());
    gradient.setColorAt(0, kPrimary50);
    gradient.setColorAt(1, kPrimary70.darker(160));
    p.fillPath(roundedRect(face, b.len(0.2)), gradient);
    // A lens ring around a four-pointed spark.
    stroke(p, circle(b.at(0.5, 0.5), b.len(0.27)), kBase10, b.len(0.05));
    fill(p, spark(b.at(0.5, 0.5), b.len(0.19), b.len(0.035)), kBase10);
    if (band.isValid()) {
        // Pre-release builds carry a coloured band across the lower right corner.
        p.save();
        // The clip repeats the outline of the face, so the band follows the rounded corner. Keep
        // both radii the same. The surrounding save and restore stop the clip from affecting later
        // drawing.
        p.setClipPath(roundedRect(face, b.len(0.2)));
        // The end points lie outside the box, which puts the round caps beyond the clip and lets
        // the band run off the edges.
        stroke(p, polyline(b, {{0.45, 1.05}, {1.05, 0.45}}), band, b.len(0.14));
        p.restore();
    }
}

// A host's menu opened at the plug-in's entry: a menu bar, the opened menu with its submenu item
// highlighted, and the submenu with the plug-in highlighted. Text is drawn as bars. The macOS
// menus are light, the others dark.
void menuPath(QPainter &p, const Box &b, bool light)
{
    const QColor surface = light ? kBase10 : kBase50;
    const QColor text = light ? kBase50 : kBase20;
    const double rowHeight = 0.16;
    // Paints one menu row: the highlight first, if any, then the bar that stands for text on top.
    // The bar is centred in the row, since 0.055 above it plus half of its 0.05 height is half of
    // 0.16.
    const auto row = [&](double x, double y, double width, bool highlighted) {
        if (highlighted)
            fill(p, roundedRect(b.rect(x, y, width, rowHeight), b.len(0.04)), kPrimary50);
        fill(p, roundedRect(b.rect(x + 0.02, y + 0.055, width * 0.55, 0.05), b.len(0.02)),
             highlighted ? kBase10 : text);
    };
    // Menu bar with the opened menu's title.
    fill(p, roundedRect(b.rect(0, 0, 1, 0.18), b.len(0.05)), surface);
    fill(p, roundedRect(b.rect(0.03, 0.06, 0.07, 0.06), b.len(0.02)), text);
    fill(p, roundedRect(b.rect(0.15, 0.06, 0.07, 0.06), b.len(0.02)), text);
    // The opened menu, its fourth row leading to the submenu.
    fill(p, roundedRect(b.rect(0.02, 0.2, 0.42, 0.8), b.len(0.06)), surface);
    // Rows start at 0.22, 0.41, 0.60 and 0.79, and the last ends at 0.95, inside the menu panel
    // that ends at 1.0. Another row needs a tighter step or a taller panel.
    for (int i = 0; i < 4; ++i)
        row(0.03, 0.22 + i * 0.19, 0.4, i == 3);
    // Height 0.87 is the middle of the fourth row, 0.79 + 0.08. The arrow uses the highlighted
    // text colour because it lies on the highlight.
    fill(p, arrowHead(b.at(0.415, 0.87), 0, b.len(0.06)), kBase10);
    // The submenu with the plug-in's entry.
    fill(p, roundedRect(b.rect(0.45, 0.62, 0.4, 0.38), b.len(0.06)), surface);
    row(0.46, 0.64, 0.38, false);
    // Ends at 0.97, just inside the submenu panel, which reaches the bottom of the box.
    row(0.46, 0.81, 0.38, true);
}

const QHash<QString, Drawing> &drawings()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // and iterators into the table stay valid. When a name is listed twice, the later entry
    // replaces the earlier one.
    static const QHash<QString, Drawing> table = {
        {"caret-down", [](QPainter &p, const Box &b) {
             fill(p, polyline(b, {{0.06, 0.08}, {0.94, 0.08}, {0.5, 0.92}}, true), kBase10);
         }},
        {"caret-right", [](QPainter &p, const Box &b) {
             fill(p, polyline(b, {{0.08, 0.06}, {0.92, 0.5}, {0.08, 0.94}}, true), kBase10);
         }},
        {"check-10", [](QPainter &p, const Box &b) {
             stroke(p, polyline(b, {{0.12, 0.55}, {0.4, 0.84}, {0.88, 0.16}}), kBase10, b.len(0.16));
         }},
        {"close-10", [](QPainter &p, const Box &b) {
             stroke(p, polyline(b, {{0.12, 0.12}, {0.88, 0.88}}), kBase10, b.len(0.09));
             stroke(p, polyline(b, {{0.88, 0.12}, {0.12, 0.88}}), kBase10, b.len(0.09));
         }},
        {"crop", [](QPainter &p, const Box &b) {
             const double width = b.len(0.14);
             stroke(p, polyline(b, {{0.28, 0.08}, {0.28, 0.72}, {0.92, 0.72}}), kBase10, width);
             stroke(p, polyline(b, {{0.08, 0.28}, {0.72, 0.28}, {0.72, 0.92}}), kBase10, width);
         }},
        {"ellipses-vertical-10", [](QPainter &p, const Box &b) {
             for (double fy : {1.0 / 6, 0.5, 5.0 / 6})
                 fill(p, circle(b.at(0.5, fy), b.w * 0.36), kBase10);
         }},
        {"ellipses-vertical-30", [](QPainter &p, const Box &b) {
             for (double fy : {1.0 / 6, 0.5, 5.0 / 6})
                 fill(p, circle(b.at(0.5, fy), b.w * 0.36), kBase30);
         }},
        {"eye-open", [](QPainter &p, const Box &b) {
             QPainterPath lids;
             lids.moveTo(b.at(0.06, 0.5));
             lids.quadTo(b.at(0.5, 0.05), b.at(0.94, 0.5));
             lids.quadTo(b.at(0.5, 0.95), b.at(0.06, 0.5));
             stroke(p, lids, kBase10, b.len(0.07));
             fill(p, circle(b.at(0.5, 0.5), b.len(0.15)), kBase10);
         }},
        {"gear-solid-20", [](QPainter &p, const Box &b) {
             QPainterPath gear = circle(b.at(0.5, 0.5), b.len(0.34));
             for (int i = 0; i < 8; ++i) {
                 QTransform turn;
                 // QTransform applies the last call first: a tooth is turned about the origin,
                 // then moved to the centre of the box. Swapping the two calls would swing the
                 // centre itself around.
                 turn.translate(b.w / 2, b.h / 2);
                 turn.rotate(i * 45.0);
                 QPainterPath tooth;
                 // Built around the origin, pointing up, from radius 0.5 in to 0.2. The inner end
                 // lies within the disc of radius 0.34, so no gap shows, and outside the hole of
                 // radius 0.14.
                 tooth.addRoundedRect(QRectF(-b.len(0.09), -b.len(0.5), b.len(0.18), b.len(0.3)), b.len(0.03),
                                      b.len(0.03));
                 gear = gear.united(turn.map(tooth));
             }
             // The hole is cut last and stays transparent, so whatever lies behind the icon shows
             // through.
             fill(p, gear.subtracted(circle(b.at(0.5, 0.5), b.len(0.14))), kBase20);
         }},
        {"image-icon", [](QPainter &p, const Box &b) {
             picture(p, b.rect(0.02, 0.02, 0.96, 0.96), kBase30, b.len(0.05));
         }},
        {"image-placeholder", [](QPainter &p, const Box &b) {
             picture(p, b.rect(0.12, 0.2, 0.76, 0.6), kBase50, b.len(0.04));
         }},
        {"link", [](QPainter &p, const Box &b) {
             const double width = b.len(0.18);
             // The radius is nearly half the ring's width, 0.3 against 0.32, which gives almost
             // semicircular ends in a square box. The two rings overlap between heights 0.44 and
             // 0.56.
             stroke(p, roundedRect(b.rect(0.18, 0.06, 0.64, 0.5), b.w * 0.3), kBase10, width);
             stroke(p, roundedRect(b.rect(0.18, 0.44, 0.64, 0.5), b.w * 0.3), kBase10, width);
         }},
        {"lock", [](QPainter &p, const Box &b) { lockBody(p, b, false); }},
        {"unlock", [](QPainter &p, const Box &b) { lockBody(p, b, true); }},
        {"magnifying-glass", [](QPainter &p, const Box &b) {
             stroke(p, circle(b.at(0.42, 0.42), b.len(0.28)), kBase10, b.len(0.08));
             stroke(p, polyline(b, {{0.63, 0.63}, {0.88, 0.88}}), kBase10, b.len(0.11));
         }},
        {"monitor", [](QPainter &p, const Box &b) {
             stroke(p, roundedRect(b.rect(0.05, 0.06, 0.9, 0.62), b.len(0.04)), kBase10, b.len(0.05));
             fill(p, polyline(b, {{0.42, 0.7}, {0.58, 0.7}, {0.62, 0.86}, {0.38, 0.86}}, true), kBase10);
             fill(p, roundedRect(b.rect(0.26, 0.86, 0.48, 0.06), b.len(0.02)), kBase10);
         }},
        {"save-image-placeholder", [](QPainter &p, const Box &b) {
             picture(p, b.rect(0.02, 0.02, 0.7, 0.8), kBase30, b.len(0.05));
             const double width = b.len(0.08);
             stroke(p, polyline(b, {{0.82, 0.3}, {0.82, 0.86}}), kBase10, width);
             fill(p, arrowHead(b.at(0.82, 0.98), 90, b.len(0.2)), kBase10);
         }},
        {"swap", [](QPainter &p, const Box &b) {
             const double width = b.len(0.12);
             // The shaft stops at 0.3, inside the head, which spans 0.04 to 0.34. Drawn up to the
             // tip, its round cap would blunt the point. The second arrow mirrors this.
             stroke(p, polyline(b, {{0.3, 0.9}, {0.3, 0.3}}), kBase10, width);
             fill(p, arrowHead(b.at(0.3, 0.04), -90, b.len(0.3)), kBase10);
             stroke(p, polyline(b, {{0.7, 0.1}, {0.7, 0.7}}), kBase10, width);
             fill(p, arrowHead(b.at(0.7, 0.96), 90, b.len(0.3)), kBase10);
         }},
        {"undo-10", [](QPainter &p, const Box &b) {
             QPainterPath curve;
             curve.moveTo(b.at(0.3, 0.3));
             curve.lineTo(b.at(0.55, 0.3));
             curve.cubicTo(b.at(0.95, 0.3), b.at(0.95, 0.88), b.at(0.55, 0.88));
             curve.lineTo(b.at(0.25, 0.88));
             stroke(p, curve, kBase10, b.len(0.1));
             // The head reaches from 0.06 to 0.36 in a square box and so covers the start of the
             // curve at 0.3.
             fill(p, arrowHead(b.at(0.06, 0.3), 180, b.len(0.3)), kBase10);
         }},
        {"view-in-folder", [](QPainter &p, const Box &b) {
             QPainterPath folder;
             folder.moveTo(b.at(0.08, 0.22));
             folder.lineTo(b.at(0.38, 0.22));
             folder.lineTo(b.at(0.46, 0.32));
             folder.lineTo(b.at(0.92, 0.32));
             folder.lineTo(b.at(0.92, 0.8));
             folder.lineTo(b.at(0.08, 0.8));
             folder.closeSubpath();
             stroke(p, folder, kBase10, b.len(0.06));
         }},
        {"view-side-by-side", [](QPainter &p, const Box &b) {
             stroke(p, roundedRect(b.rect(0.08, 0.22, 0.38, 0.56), b.len(0.05)), kBase10, b.len(0.06));
             stroke(p, roundedRect(b.rect(0.54, 0.22, 0.38, 0.56), b.len(0.05)), kBase10, b.len(0.06));
         }},
        {"view-single", [](QPainter &p, const Box &b) {
             stroke(p, roundedRect(b.rect(0.08, 0.22, 0.84, 0.56), b.len(0.05)), kBase10, b.len(0.06));
         }},
        {"view-split", [](QPainter &p, const Box &b) {
             // The filled half comes first so that the frame and the divider cover its edges.
             fill(p, roundedRect(b.rect(0.08, 0.22, 0.42, 0.56), b.len(0.05)), kBase50);
             stroke(p, roundedRect(b.rect(0.08, 0.22, 0.84, 0.56), b.len(0.05)), kBase10, b.len(0.06));
             stroke(p, polyline(b, {{0.5, 0.12}, {0.5, 0.88}}), kBase10, b.len(0.06));
         }},
        {"warning", [](QPainter &p, const Box &b) {
             QPainterPath triangle = polyline(b, {{0.5, 0.02}, {0.98, 0.96}, {0.02, 0.96}}, true);
             QPainterPath mark = polyline(b, {{0.45, 0.32}, {0.55, 0.32}, {0.53, 0.66}, {0.47, 0.66}}, true);
             // The dot joins the bar in one path, so that a single subtraction cuts both out of
             // the triangle. They must not overlap; in a square box the bar ends at 0.66 and the
             // dot starts at 0.73.
             mark.addEllipse(b.at(0.5, 0.8), b.len(0.07), b.len(0.07));
             fill(p, triangle.subtracted(mark), kWarning20);
         }},
        {"remove-noise-10", [](QPainter &p, const Box &b) {
             // Scattered grains on the left turning into a smooth surface on the right.
             for (int row = 0; row < 4; ++row) {
                 for (int col = 0; col < 2; ++col) {
                     // Odd rows shift by 0.1, half the column spacing, which staggers the grains.
                     // The rightmost grain is centred at 0.42, clear of the surface that starts at
                     // 0.6.
                     const double fx = 0.12 + col * 0.2 + (row % 2) * 0.1;
                     fill(p, circle(b.at(fx, 0.14 + row * 0.24), b.len(0.06)), kBase10);
                 }
             }
             fill(p, roundedRect(b.rect(0.6, 0.06, 0.34, 0.88), b.len(0.08)), kBase10);
         }},
        {"enhance-details-10", [](QPainter &p, const Box &b) {
             fill(p, spark(b.at(0.45, 0.55), b.len(0.42), b.len(0.08)), kBase10);
             fill(p, circle(b.at(0.85, 0.15), b.len(0.1)), kBase10);
         }},
        {"sharpen-10", [](QPainter &p, const Box &b) {
             stroke(p, polyline(b, {{0.5, 0.06}, {0.94, 0.9}, {0.06, 0.9}}, true), kBase10, b.len(0.1));
             fill(p, polyline(b, {{0.5, 0.42}, {0.7, 0.8}, {0.3, 0.8}}, true), kBase10);
         }},
        {"recover-faces-10", [](QPainter &p, const Box &b) {
             stroke(p, circle(b.at(0.5, 0.5), b.len(0.42)), kBase10, b.len(0.1));
             fill(p, circle(b.at(0.35, 0.4), b.len(0.07)), kBase10);
             fill(p, circle(b.at(0.65, 0.4), b.len(0.07)), kBase10);
             QPainterPath smile;
             smile.moveTo(b.at(0.32, 0.62));
             smile.quadTo(b.at(0.5, 0.8), b.at(0.68, 0.62));
             stroke(p, smile, kBase10, b.len(0.08));
         }},
        {"subject-20", [](QPainter &p, const Box &b) {
             fill(p, person(b.rect(0.1, 0.04, 0.8, 0.92)), kBase20);
         }},
        {"face-detect-20", [](QPainter &p, const Box &b) {
             const double width = b.len(0.09);
             stroke(p, polyline(b, {{0.06, 0.3}, {0.06, 0.06}, {0.3, 0.06}}), kBase20, width);
             stroke(p, polyline(b, {{0.7, 0.06}, {0.94, 0.06}, {0.94, 0.3}}), kBase20, width);
             stroke(p, polyline(b, {{0.94, 0.7}, {0.94, 0.94}, {0.7, 0.94}}), kBase20, width);
             stroke(p, polyline(b, {{0.3, 0.94}, {0.06, 0.94}, {0.06, 0.7}}), kBase20, width);
             stroke(p, circle(b.at(0.5, 0.5), b.len(0.22)), kBase20, width);
         }},
        {"raw-10", [](QPainter &p, const Box &b) {
             // A two-by-two sensor mosaic.
             const double alphas[4] = {1.0, 0.55, 0.55, 0.8};
             for (int i = 0; i < 4; ++i) {
                 QColor color = kBase10;
                 color.setAlphaF(alphas[i]);
                 // The remainder selects the column and the quotient the row: i = 1 gives the top
                 // right tile at (0.52, 0.06). Steps of 0.46 with tiles of 0.42 leave gaps of
                 // 0.04.
                 fill(p, roundedRect(b.rect(0.06 + (i % 2) * 0.46, 0.06 + (i / 2) * 0.46, 0.42, 0.42), b.len(0.06)),
                      color);
             }
         }},
        {"resize-20", [](QPainter &p, const Box &b) {
             const double width = b.len(0.1);
             stroke(p, polyline(b, {{0.22, 0.78}, {0.78, 0.22}}), kBase20, width);
             stroke(p, polyline(b, {{0.5, 0.1}, {0.9, 0.1}, {0.9, 0.5}}), kBase20, width);
             stroke(p, polyline(b, {{0.1, 0.5}, {0.1, 0.9}, {0.5, 0.9}}), kBase20, width);
         }},
        {"brush-add-10", [](QPainter &p, const Box &b) { brush(p, b, true); }},
        {"brush-sub-10", [](QPainter &p, const Box &b) { brush(p, b, false); }},
        {"group-10", [](QPainter &p, const Box &b) {
             const QPainterPath front = person(b.rect(0.24, 0.26, 0.52, 0.74));
             const QPainterPath back =
                 person(b.rect(0.02, 0.12, 0.42, 0.62)).united(person(b.rect(0.56, 0.12, 0.42, 0.62)));
             // A thin gap separates the front figure from the two behind it.
             QPainterPathStroker outline;
             // The stroke is centred on the outline of the front figure, so only half of this
             // width, 0.03, lies outside it and shows as the gap.
             outline.setWidth(b.len(0.06));
             // createStroke yields just a band along the outline. Uniting it with the figure also
             // removes whatever lies behind its interior. The gap is left transparent rather than
             // painted.
             fill(p, back.subtracted(outline.createStroke(front).united(front)), kBase10);
             fill(p, front, kBase10);
         }},
        {"app-icon", [](QPainter &p, const Box &b) { appIcon(p, b, QColor()); }},
        {"pie-mac", [](QPainter &p, const Box &b) { menuPath(p, b, true); }},
        {"pie-win", [](QPainter &p, const Box &b) { menuPath(p, b, false); }},
        {"app-icon-alpha", [](QPainter &p, const Box &b) { appIcon(p, b, kAlert50); }},
        {"app-icon-beta", [](QPainter &p, const Box &b) { appIcon(p, b, kUpdating50); }},
    };
    return table;
}

// Two arcs turning in opposite directions, one revolution of the outer arc per cycle.
QImage spinnerFrame(QSize size, double phase)
{
    // QImage doesn't initialise its pixels, so the fill must come before any drawing. The alpha
    // left behind by the strokes is what toIndexed reads.
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    const Box b{double(size.width()), double(size.height())};
    const double width = b.len(0.07);
    p.setPen(strokePen(kBase20, width));
    const QRectF outer = b.rect(0.1, 0.1, 0.8, 0.8);
    const QRectF inner = b.rect(0.26, 0.26, 0.48, 0.48);
    // Qt angles run counter-clockwise in sixteenths of a degree.
    p.drawArc(outer, int(-phase * 360 * 16), 110 * 16);
    // The inner arc starts half a turn away and makes two turns per cycle, the outer one a single
    // turn the other way. At phase 0.25 the outer arc starts at -90 degrees and the inner one at
    // 180 + 180 = 360. Whole turns for both are what make the loop seamless.
    p.drawArc(inner, int(phase * 2 * 360 * 16 + 180 * 16), 110 * 16);
    return frame;
}

// Maps a frame drawn in one colour to a table of that colour's coverage levels over the window
// background; faint edges become transparent.
QImage toIndexed(const QImage &frame, const QList<QRgb> &table)
{
    QImage indexed(frame.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    // Entry 0 is the transparent one, so the coverage levels are the remaining entries. At most
    // 255 of them fit, because the index is stored in one byte.
    const int levels = int(table.size()) - 1;
    for (int y = 0; y < frame.height(); ++y) {
        // Reads 32-bit pixels, so the frame must be in a 32-bit ARGB format. Rows are fetched one
        // by one because scan lines may be padded.
        const QRgb *in = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            // Maps alpha to entries 1 to `levels`, rounding to the nearest. With 255 levels, alpha
            // 255 gives 1 + 64897 / 255 = 255 and alpha 24, the lowest that is kept, gives 1 +
            // 6223 / 255 = 25. The pixel's own colour is ignored, so the table must be made for
            // the colour of the strokes.
            out[x] = alpha < 24 ? 0 : uchar(1 + (alpha * (levels - 1) + 127) / 255);
        }
    }
    return indexed;
}

// Entry 0 is fully transparent; the `levels` opaque entries after it run evenly from the
// background to the full colour. At least two levels are needed, since the step divides by levels
// - 1.
QList<QRgb> coverageTable(const QColor &color, const QColor &background, int levels)
{
    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    for (int i = 0; i < levels; ++i) {
        const double t = double(i) / (levels - 1);
        // Adding 0.5 before the cut to int rounds to the nearest value, which works because a
        // blend of two channel values is never negative. For red from 18 to 172 with 255 levels,
        // entry i = 127 has t = 0.5 and gives 95.
        table.append(qRgb(int(background.red() + (color.red() - background.red()) * t + 0.5),
                          int(background.green() + (color.green() - background.green()) * t + 0.5),
                          int(background.blue() + (color.blue() - background.blue()) * t + 0.5)));
    }
    return table;
}

} // namespace

QImage drawIcon(const QString &name, QSize size)
{
    const auto found = drawings().constFind(name);
    // An empty size is rejected here because a painter can't draw on an image without pixels. The
    // caller gets a null image and can test for it with isNull.
    if (found == drawings().constEnd() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    (*found)(painter, Box{double(size.width()), double(size.height())});
    return image;
}

Animation drawAnimation(const QString &name, QSize size)
{
    if (name != QLatin1String("dual-spinner-20") || size.isEmpty())
        return {};
    constexpr int kFrames = 30;
    // The first colour has to match the pen in spinnerFrame. 255 levels plus the transparent entry
    // fill the 256 places of an 8-bit table.
    const QList<QRgb> table = coverageTable(kBase20, kBase90, 255);
    Animation animation;
    animation.frameCentiseconds = 4;
    // The phase stops at 29/30: a frame at phase 1 would repeat the first one and make the loop
    // pause. Each step turns the outer arc by 12 degrees and the inner one by 24.
    for (int i = 0; i < kFrames; ++i)
        animation.frames.append(toIndexed(spinnerFrame(size, double(i) / kFrames), table));
    return animation;
}
