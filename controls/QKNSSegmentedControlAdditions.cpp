/*
 * Selects tabs by tag and by keyboard. The key equivalents live as a list of maps in a dynamic
 * property of the tab bar, so they last as long as the control and need no table here. A key press
 * is turned into characters and a modifier mask, looked up in that list to get a tag, and the tag
 * is then looked up among the tabs.
 */
#include "controls/QKNSSegmentedControlAdditions.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTabBar>
#include <QVariantList>
#include <QVariantMap>

namespace QKNSSegmentedControlAdditions {

namespace {

const char* const kKeyEquivalents = "keyEquivalents";

QVariantList entriesOf(const QTabBar* control)
{
    return control->property(kKeyEquivalents).toList();
}

bool sameCharacters(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

qint64 selectedSegmentTag(const QTabBar* control)
{
    // A null control counts as having no selection, so it is not touched on the next line.
    const int index = control ? control->currentIndex() : -1;
    return index < 0 ? -1 : control->tabData(index).toLongLong();
}

int segmentWithTag(const QTabBar* control, qint64 tag)
{
    // A tab without data would convert to 0 and wrongly answer to tag 0, hence the isValid test.
    for (int i = 0; control && i < control->count(); ++i)
        if (control->tabData(i).isValid() && control->tabData(i).toLongLong() == tag)
            return i;
    return -1;
}

void setKeyEquivalent(QTabBar* control, const QString& characters, quint64 modifierMask, qint64 segmentTag)
{
    if (!control)
        return;
    QVariantList entries = entriesOf(control);
    // Removing the old entry before appending keeps at most one entry for each pair of characters
    // and mask, so one removal is enough.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        if (sameCharacters(entry.value(QStringLiteral("keyEquivalent")).toString(), characters)
            && entry.value(QStringLiteral("modifierMask")).toULongLong() == modifierMask) {
            entries.removeAt(i);
            break;
        }
    }
    entries.append(QVariantMap{{QStringLiteral("keyEquivalent"), characters},
                               {QStringLiteral("modifierMask"), modifierMask},
                               {QStringLiteral("segmentTag"), segmentTag}});
    // The list is a copy, so changes take effect only when it is written back.
    control->setProperty(kKeyEquivalents, entries);
}

qint64 segmentTagForKeyEquivalent(const QTabBar* control, const QString& characters, quint64 modifierMask)
{
    if (!control)
        return -1;
    for (const QVariant& value : entriesOf(control)) {
        const QVariantMap entry = value.toMap();
        if (sameCharacters(entry.value(QStringLiteral("keyEquivalent")).toString(), characters)
            && entry.value(QStringLiteral("modifierMask")).toULongLong() == modifierMask)
            return entry.value(QStringLiteral("segmentTag")).toLongLong();
    }
    return -1;
}

bool performKeyEquivalent(QTabBar* control, const QKeyEvent* event)
{
    if (!control || !event)
        return false;
    // Only the keyboard modifiers count, as the device-independent flags did.
    const quint64 mask = quint64(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // With Control held the text is a control character: the key's own name stands for it.
    QString characters = event->text();
    if (characters.isEmpty() || !characters.at(0).isPrint())
        characters = QKeySequence(event->key()).toString();
    const qint64 tag = segmentTagForKeyEquivalent(control, characters, mask);
    // A negative tag means no match, so only tags of zero or more can act from the keyboard.
    if (tag < 0)
        return false;
    if (selectedSegmentTag(control) == tag)
        return true;
    const int index = segmentWithTag(control, tag);
    // The key counts as handled even when no tab carries the tag; the selection then stays as it
    // is.
    if (index >= 0) {
        control->setCurrentIndex(index);
        emit control->tabBarClicked(index);
    }
    return true;
}

} // namespace QKNSSegmentedControlAdditions
