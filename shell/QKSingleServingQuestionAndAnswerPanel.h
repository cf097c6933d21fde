#pragma once
// Two small modal panels that ask for one value: a text or a colour. Each shows a label, the value's
// editor, OK and Cancel and, when the caller gives it a title, a third button that answers with no value
// at all. A run answers the edited value after OK, no value after the third button and the initial
// value after Cancel (or Escape, or closing the panel). Return presses OK.
#include <QColor>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class ColorWell;
class QLabel;
class QLineEdit;
class QPushButton;
class TAVOWindow;
namespace Ui {
class SingleServingTextQuestionAndAnswer;
class SingleServingColorQuestionAndAnswer;
}

// What the two panels share: the window, its three buttons (told apart by their "tag" property: 1 OK,
// -1 no value, any other Cancel) and the run.
class QKSingleServingQuestionAndAnswerPanel : public QObject {
    Q_OBJECT
public:
    ~QKSingleServingQuestionAndAnswerPanel() override;

    TAVOWindow* window() const { return m_window.get(); }
    QLabel* valueLabelField() const { return m_valueLabelField; }
    QPushButton* noValueButton() const { return m_noValueButton; }
    // Does nothing beyond loading: the form is complete.
    void windowDidLoad() {}

public slots:
    // The action of the three buttons.
    void button();

protected:
    QKSingleServingQuestionAndAnswerPanel();
    // Wires the buttons of the window's form; called by the subclass once its form is set up.
    void windowLoaded(QLabel* label, QPushButton* okButton, QPushButton* cancelButton, QPushButton* noValueButton,
                      QWidget* editor);
    // Shows the label and the third button (hidden for an empty title), runs the modal session and
    // orders the window out; answers the tag of the button that ended it.
    qint64 runWithValueLabel(const QString& label, const QString& noValueButtonTitle);
    // False keeps the panel open after OK (the text panel's refusal of a value that does not validate).
    virtual bool okButtonMayStop() { return true; }
    // After the session and before the window goes.
    virtual void sessionDidEnd() {}
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<TAVOWindow> m_window;
    QLabel* m_valueLabelField = nullptr;
    QPushButton* m_noValueButton = nullptr;
    QWidget* m_editor = nullptr;
};

class QKSingleServingTextQuestionAndAnswerPanel : public QKSingleServingQuestionAndAnswerPanel {
    Q_OBJECT
public:
    // One kept instance.
    static QKSingleServingTextQuestionAndAnswerPanel* sharedSingleServingTextQuestionAndAnswerPanel();
    // A new panel for one question.
    static std::unique_ptr<QKSingleServingTextQuestionAndAnswerPanel> singleServingTextQuestionAndAnswerPanel();
    QKSingleServingTextQuestionAndAnswerPanel();
    ~QKSingleServingTextQuestionAndAnswerPanel() override;

    // A validator set on the value field decides what OK accepts.
    QLineEdit* valueField() const;
    QString initialValue() const { return m_initialValue; }
    void setInitialValue(const QString& value) { m_initialValue = value; }

    std::optional<QString> runWithValueLabel(const QString& label, const QString& initialValue);
    // An empty title hides the third button.
    std::optional<QString> runWithValueLabel(const QString& label, const QString& initialValue,
                                             const QString& noValueButtonTitle);

protected:
    bool okButtonMayStop() override;

private:
    std::unique_ptr<Ui::SingleServingTextQuestionAndAnswer> m_ui;
    QString m_initialValue;
};

class QKSingleServingColorQuestionAndAnswerPanel : public QKSingleServingQuestionAndAnswerPanel {
    Q_OBJECT
public:
    static QKSingleServingColorQuestionAndAnswerPanel* sharedSingleServingColorQuestionAndAnswerPanel();
    static std::unique_ptr<QKSingleServingColorQuestionAndAnswerPanel> singleServingColorQuestionAndAnswerPanel();
    QKSingleServingColorQuestionAndAnswerPanel();
    ~QKSingleServingColorQuestionAndAnswerPanel() override;

    ColorWell* valueColorWell() const;
    std::optional<QColor> initialValue() const { return m_initialValue; }
    // Kept as a copy and put into the well; no colour is kept as none and leaves the well as it is.
    void setInitialValue(const std::optional<QColor>& value);

    std::optional<QColor> runWithValueLabel(const QString& label, const std::optional<QColor>& initialValue);
    std::optional<QColor> runWithValueLabel(const QString& label, const std::optional<QColor>& initialValue,
                                            const QString& noValueButtonTitle);

protected:
    // The shared colour panel goes and the well lets go of it.
    void sessionDidEnd() override;

private:
    std::unique_ptr<Ui::SingleServingColorQuestionAndAnswer> m_ui;
    std::optional<QColor> m_initialValue;
};
