#pragma once
// A push button and an image view for purely decorative use: hidden from accessibility clients (screen
// readers see them as invisible and skip them), made in code or from a form alike.
#include <QLabel>
#include <QPushButton>

class TAVOButtonNoAccessibility : public QPushButton {
    Q_OBJECT
public:
    explicit TAVOButtonNoAccessibility(QWidget* parent = nullptr);
    static constexpr bool accessibilityIsIgnored() { return true; }
};

class TAVOImageViewNoAccessibility : public QLabel {
    Q_OBJECT
public:
    explicit TAVOImageViewNoAccessibility(QWidget* parent = nullptr);
    static constexpr bool accessibilityIsIgnored() { return true; }
};
