// The engine shortens a control's text through its properties: labels, buttons and line edits alike.
#include "foundation/QKKitText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Checks that QKTruncateControlStringToWidth shortens the text held by a label or a line edit,
// ends it in "..." and leaves a button's fitting text alone. Widths are measured in the control's
// own font and compared with the given width less 4.
double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

} // namespace

TEST(Truncation, ControlTextLosesCharactersUntilItFits)
{
    QLabel label(QStringLiteral("A rather long chapter title that does not fit"));
    // The 4 is taken off again in the checks below, so the dots must share the room of "A rather
    // long" with the characters kept.
    const float width = float(textWidth(label.font(), QStringLiteral("A rather long")) + 4);
    QKTruncateControlStringToWidth(&label, width);
    const QString text = label.text();
    EXPECT_TRUE(text.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(QStringLiteral("A rather long chapter title").startsWith(text.chopped(3)));
    EXPECT_LE(textWidth(label.font(), text), width - 4);
    // One character more would not have fitted.
    const QString longer = QStringLiteral("A rather long chapter title").left(text.size() - 3 + 1) + QStringLiteral("...");
    EXPECT_GT(textWidth(label.font(), longer), width - 4);
}

TEST(Truncation, ControlTextThatFitsStaysAndTooNarrowEndsAsEllipsis)
{
    QPushButton button(QStringLiteral("OK"));
    QKTruncateControlStringToWidth(&button, 1000);
    EXPECT_EQ(button.text(), QStringLiteral("OK"));
    QLineEdit edit(QStringLiteral("Something"));
    // Less than the dots themselves need, yet they remain.
    QKTruncateControlStringToWidth(&edit, 2);
    EXPECT_EQ(edit.text(), QStringLiteral("..."));
}
