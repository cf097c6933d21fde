#pragma once
// Additions to segmented controls (a QTabBar stands for one: its tabs are the segments, each tab's data
// its tag): look-ups by tag and per-segment key equivalents kept in a list attached to the control.
// Nothing in the program registers key equivalents, so every control answers false to every key.
#include <QString>
#include <QtGlobal>

class QKeyEvent;
class QTabBar;

namespace QKNSSegmentedControlAdditions {

// The tag of the selected segment; -1 with none selected.
qint64 selectedSegmentTag(const QTabBar* control);
// The index of the first segment with the tag; -1 when none has it.
int segmentWithTag(const QTabBar* control, qint64 tag);
// Registers the key equivalent: the list is made on first use, an entry with the same characters (any
// case) and mask is replaced by the new one at the end.
void setKeyEquivalent(QTabBar* control, const QString& characters, quint64 modifierMask, qint64 segmentTag);
// The tag of the first entry whose characters match (ignoring case) and whose mask equals exactly;
// -1 when none does or nothing is registered.
qint64 segmentTagForKeyEquivalent(const QTabBar* control, const QString& characters, quint64 modifierMask);
// A key matching a registered equivalent selects its segment (reporting the change as a click does)
// and answers true; true without a change when that segment is already selected; false otherwise.
bool performKeyEquivalent(QTabBar* control, const QKeyEvent* event);

} // namespace QKNSSegmentedControlAdditions
