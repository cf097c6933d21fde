#pragma once
// A stand-alone window with an icon, a title, a step text, a progress bar and an optional Cancel
// button, shown while a project opens. Its views come from the form "ProgressWindow".
#include "views/TAVOWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <memory>

class QPushButton;
class TAVOProgressWindow;
namespace Ui {
class ProgressWindow;
}

// Optional hook of the window's delegate; the default reproduces a delegate that does not implement it.
class TAVOProgressWindowDelegate : public TAVOWindowDelegate {
public:
    virtual void progressWindowCanceled(TAVOProgressWindow* window);
};

// A one-line label that shortens a text too long for it in the middle, so a long path keeps its start
// and its end instead of running under the window's edge.
class TAVOProgressField : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A determinate bar over a range of doubles (0 to 1 unless the form says otherwise).
class TAVOProgressIndicator : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
public:
    explicit TAVOProgressIndicator(QWidget* parent = nullptr);

    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    // Clamped to the range.
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);
    void startAnimation() { m_animating = true; }
    void stopAnimation() { m_animating = false; }
    bool isAnimating() const { return m_animating; }

private:
    void applyValue();

    double m_minValue = 0;
    double m_maxValue = 1;
    double m_doubleValue = 0;
    bool m_animating = false;
};

class TAVOProgressWindow : public TAVOWindow {
    Q_OBJECT
public:
    // A new window, owned by the caller: the application icon shown, the Cancel button showing.
    static std::unique_ptr<TAVOProgressWindow> progressWindow();
    TAVOProgressWindow();
    ~TAVOProgressWindow() override;

    QWidget* progressView() const;
    QLabel* iconView() const;
    TAVOProgressIndicator* progressIndicator() const;
    QLabel* titleField() const;
    QLabel* stepField() const;
    QPushButton* cancelButton() const;

    bool cancelHidden() const { return m_cancelHidden; }
    // Hiding disables and hides the button and makes the window narrower by its width; showing does
    // the reverse. Origin and height stay.
    void setCancelHidden(bool hidden);

public slots:
    // Tells a delegate that implements the hook; nothing else.
    void cancelButton_();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::ProgressWindow> m_ui;
    bool m_cancelHidden = false;
};
