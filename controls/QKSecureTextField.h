#pragma once
// A password field: it shows one bullet per character, and its text never leaves it except through
// text(): no copying, cutting or dragging, no surrounding text for input methods (which may learn or log
// what they see), and bullets as its value for assistive technology. Pasting and typing work as usual.
#include <QLineEdit>

class QKSecureTextField : public QLineEdit {
    Q_OBJECT
public:
    Q_INVOKABLE explicit QKSecureTextField(QWidget* parent = nullptr);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
