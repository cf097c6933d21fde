#pragma once
// The face of the kit's pop-up button: it can show a text of its own instead of the selected item's
// title (a display attributed string, which wins; a display string; or the title drawn with display
// attributes), and inside a table it draws only that text and a small knob in its rightmost 10 points.
// The table and outline views recolour it through its display attributes when its row is selected.
// A QTextDocument stands for an attributed string and a QTextCharFormat for text attributes (its
// engraved-shadow properties included). Copies are deep.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <memory>
#include <optional>

class QColor;
class QFont;
class QPainter;
class QTextDocument;
class QWidget;

class QKPopUpButtonCell {
public:
    QKPopUpButtonCell();
    QKPopUpButtonCell(const QKPopUpButtonCell& other);
    QKPopUpButtonCell& operator=(const QKPopUpButtonCell& other);
    ~QKPopUpButtonCell();

    // A null string clears it.
    void setDisplayString(const QString& string) { m_displayString = string; }
    QString displayString() const { return m_displayString; }
    // Keeps a copy; null clears it.
    void setDisplayAttributedString(const QTextDocument* string);
    const QTextDocument* displayAttributedString() const { return m_displayAttributedString.get(); }
    void setDisplayAttributes(const std::optional<QTextCharFormat>& attributes) { m_displayAttributes = attributes; }
    const std::optional<QTextCharFormat>& displayAttributes() const { return m_displayAttributes; }

    // Whether the cell shows a text of its own choosing rather than the plain title.
    bool showsOwnText() const;

    // The text shown for a button whose title is `title` (null: no title) in `font` and `color`; null when
    // the cell shows the plain title.
    std::unique_ptr<QTextDocument> shownText(const QString& title, const QFont& font, const QColor& color) const;
    // The shown text's size plus 22 points of width and 4 of height; nullopt for the plain title (the
    // control's own size then).
    std::optional<QSizeF> cellSize(const QString& title, const QFont& font) const;
    // Draws only the shown text, vertically centred in `titleRect`.
    void drawInterior(QPainter& painter, const QRectF& titleRect, const QString& title, const QFont& font,
                      const QColor& color) const;
    // Inside a table: the text in the frame less its rightmost 10 points and the knob centred in them.
    void drawInTable(QPainter& painter, const QRectF& frame, const QString& title, const QFont& font,
                     const QColor& color) const;
    // Where the knob goes in a frame: its image's size centred in the right strip, whole points.
    static QRectF knobRect(const QRectF& frame);
    // The knob image ("popupknob_small"), drawn at twice its size in points.
    static const QImage& knobImage();

    static constexpr double kKnobStripWidth = 10;

private:
    QString m_displayString;
    std::unique_ptr<QTextDocument> m_displayAttributedString;
    std::optional<QTextCharFormat> m_displayAttributes;
};
