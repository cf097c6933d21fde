#pragma once
// Drawing shared by the house table and outline views: the sanity test of a rect, the alternating row
// bands, the grid, the shapes of the own selection and the drop indicators. Coordinates are the list's
// viewport coordinates; the list's "bounds" end at the bottom of its last row.
#include "foundation/TAVOHighlightStyle.h"
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRect>

#include <functional>

class QModelIndex;
class QPainter;
class QWidget;
class TAVOListView;
class TAVOOutlineView;

// A PNG image of the bundle's "images" folder by name, read once; null when there is none.
QImage TAVONamedImage(const QString& name);

// The outline's disclosure triangle (pointing down when expanded) on a 10-point square, grey or, on a
// highlighted row, white, drawn for the pixel ratio given so that it stays sharp on a scaled screen.
QImage TAVODisclosureImage(bool expanded, bool highlighted, qreal pixelRatio);
// What the outline draws as the disclosure of `item`: nothing (a null image) for an item that does not
// expand; else the outline delegate's own indicator for the item's state, when it gives one; else the
// triangle for the pixel ratio, white when `highlighted` (asked only then) answers true.
QImage TAVOOutlineDisclosureImage(TAVOOutlineView* outline, const QModelIndex& item, qreal pixelRatio,
                                  const std::function<bool()>& highlighted);

// False for a rect far outside the list (more than 1000 points before its origin, or 2000 points
// larger than it): such a rect is not drawn at all.
bool TAVOCanDrawRect(const QRect& bounds, const QRect& rect);

// The grid lines of the rect in the list's grid colour.
void TAVODrawTableGrid(TAVOListView* view, QPainter& painter, const QRect& rect);

// The background of the clip rect: the palette's base, or the list's alternating bands when it uses
// them. With the inset style the clip spans the list's whole width. Answers the clip rect used.
QRect TAVODrawRowBackgrounds(TAVOListView* view, QPainter& painter, QRect clip);
// The grid of the area above the first row or below the last one.
void TAVODrawGridBeyondRows(TAVOListView* view, QPainter& painter, const QRect& clip);

// A rectangle with continuous (squircle-like) corners of the radius.
QPainterPath TAVOSquirclePath(const QRectF& rect, double radius);
// The shape of the own selection by the style bits: 1 rectangle, else 2 half-height squircle, else 4
// squircle of `cornerRadius`, else a rectangle.
QPainterPath TAVOSelectionShape(TAVOHighlightStyles style, const QRectF& rect, double cornerRadius);

// One row's own selection in rect s: the image clipped (or not) to the shape and no outline; else the
// gradient when the view draws active, the fill colour otherwise; then the outline.
void TAVODrawSelectionInRect(QPainter& painter, const QWidget* view, TAVOHighlightStyles style, const QRectF& s,
                             double cornerRadius, const QImage& image, bool clipImageToShape);

// Drop onto a row (-1: the whole list, framed). `fill` is used for an unselected row at alpha 0.15;
// `outline` strokes, at alpha 0.9 unless the row is selected.
void TAVODrawDropOnRow(TAVOListView* view, QPainter& painter, int row, const QColor& fill, const QColor& outline,
                       bool hasCustomImage);
// The insertion line between rows `upper` and `lower`, starting `offset` points in, with its circle
// filled (table) or outlined (outline).
void TAVODrawDropBetweenRows(TAVOListView* view, QPainter& painter, int upper, int lower, double offset,
                             const QColor& outline, bool fillCircle);
