#include "shell/QKAlert.h"

#include "ui_Alert.h"

#include <QLabel>
#include <QMetaObject>
#include <QMetaProperty>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

bool gUseFullContentView = false;
const QMetaObject* gTextFieldClass = &QLabel::staticMetaObject;
const QMetaObject* gTextViewClass = &QTextEdit::staticMetaObject;

// A class the alert can make in place of a form widget of the base class.
bool isUsableClass(const QMetaObject* cls, const QMetaObject& base)
{
    if (cls == &base)
        return true;
    if (!cls || !cls->inherits(&base))
        return false;
    for (int i = 0; i < cls->constructorCount(); ++i) {
        const QMetaMethod constructor = cls->constructor(i);
        if (constructor.parameterCount() >= 1 && constructor.parameterType(0) == QMetaType::fromType<QWidget*>().id())
            return true;
    }
    return false;
}

// A new widget of the class in the old one's place, with every property the two classes share, its
// stacking place and its visibility; the old one is deleted. The old one when the class cannot be made.
QWidget* replaced(QWidget* old, const QMetaObject& cls)
{
    if (old->metaObject() == &cls)
        return old;
    QWidget* parent = old->parentWidget();
    QObject* made = cls.newInstance(Q_ARG(QWidget*, parent));
    auto* widget = qobject_cast<QWidget*>(made);
    if (!widget) {
        delete made;
        return old;
    }
    const QMetaObject* shared = old->metaObject();
    while (shared && !cls.inherits(shared))
        shared = shared->superClass();
    for (int i = 0; shared && i < shared->propertyCount(); ++i) {
        const QMetaProperty property = shared->property(i);
        // Only what a form can set: a text edit's document, for one, belongs to the widget that made it.
        if (property.isWritable() && property.isStored() && property.isDesignable() &&
            qstrcmp(property.name(), "visible") != 0 && qstrcmp(property.name(), "document") != 0)
            property.write(widget, property.read(old));
    }
    widget->setObjectName(old->objectName());
    widget->setGeometry(old->geometry());
    widget->stackUnder(old);
    widget->setHidden(old->isHidden());
    delete old;
    return widget;
}

std::unique_ptr<QTextDocument> textInFont(const QString& text, const QFont& font)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCharFormat format;
    format.setFont(font);
    QTextCursor(document.get()).insertText(text, format);
    return document;
}

} // namespace

void QKAlert::setUseFullContentView(bool use) { gUseFullContentView = use; }
bool QKAlert::useFullContentView() { return gUseFullContentView; }

bool QKAlert::setTextFieldClass(const QMetaObject* cls)
{
    if (!cls)
        cls = &QLabel::staticMetaObject;
    if (!isUsableClass(cls, QLabel::staticMetaObject))
        return false;
    gTextFieldClass = cls;
    return true;
}

const QMetaObject* QKAlert::textFieldClass() { return gTextFieldClass; }

bool QKAlert::setTextViewClass(const QMetaObject* cls)
{
    if (!cls)
        cls = &QTextEdit::staticMetaObject;
    if (!isUsableClass(cls, QTextEdit::staticMetaObject))
        return false;
    gTextViewClass = cls;
    return true;
}

const QMetaObject* QKAlert::textViewClass() { return gTextViewClass; }

std::unique_ptr<QTextDocument> QKAlert::attributedStringWithStatement(const QString& statement)
{
    return textInFont(statement, statementFont());
}

std::unique_ptr<QTextDocument> QKAlert::attributedStringWithMessage(const QString& message)
{
    return textInFont(message, messageFont());
}

void QKAlert::applyClassOptions()
{
    if (auto* field = qobject_cast<QLabel*>(replaced(m_ui->statementField, *gTextFieldClass)))
        m_ui->statementField = field;
    if (auto* label = qobject_cast<QLabel*>(replaced(m_ui->dontShowThisAgainButtonLabel, *gTextFieldClass)))
        m_ui->dontShowThisAgainButtonLabel = label;
    if (auto* view = qobject_cast<QTextEdit*>(replaced(m_ui->messageView, *gTextViewClass)))
        m_ui->messageView = view;
}
