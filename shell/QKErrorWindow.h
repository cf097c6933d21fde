#pragma once
// The window in which the program reports failures: the heading of the controller's master error, its
// message, the report of every recorded error in a scrolling text, OK and a button that mails the report
// to the maker. Built in code for each display; shown as a sheet on the caller's window when it has none
// attached, else centred; runs its own modal loop and clears the controller's errors when it closes.
#include "foundation/QKErrorController.h"

#include <QHash>
#include <QObject>
#include <QUrl>
#include <memory>

class QPushButton;
class QTextEdit;
class TAVOWindow;

class QKErrorWindow : public QObject {
    Q_OBJECT
public:
    // Installs display() as the error controller's window, and the style's warning symbol as its
    // default icon (start-up).
    static void load();
    // Shows the controller's errors and returns once the window has closed. Main thread only; nothing
    // without the program's application object, or while the controller's window is up.
    static void display(QKErrorController::Instance& controller, QObject* parentWindow);

    // The report mail (QKErrorController::reportMailURL); empty when no report address is set.
    static QUrl reportMailURL(const QString& reportText) { return QKErrorController::reportMailURL(reportText); }

    // Builds the window for the controller's errors as they are now, as high as the screen can show.
    explicit QKErrorWindow(QKErrorController::Instance& controller);
    ~QKErrorWindow() override;

    // Lays the window out again to be at most `height` high (a sheet inside a smaller window): the
    // report gives way first, then the message, then the heading, each scrolling what it no longer
    // shows; the buttons keep their place at the bottom.
    void fitIntoHeight(int height);

    TAVOWindow* window() const { return m_window.get(); }
    QTextEdit* headingView() const { return m_heading; }
    // The master error's message, or the single error's text; null when there is none.
    QTextEdit* messageView() const { return m_message; }
    // Null in the single-error form.
    QTextEdit* reportView() const { return m_report; }
    QPushButton* okButton() const { return m_ok; }
    // Null when no report address is set.
    QPushButton* sendButton() const { return m_send; }
    // The texts the user notification carries.
    QString notificationTitle() const;
    QString notificationText() const;

public slots:
    void errorWindow_OK_Button();
    void errorWindow_Send_Button();

private:
    void buildFullForm();
    void buildSingleErrorForm(const QKErrorItemPtr& error);
    QTextEdit* makeTextView(const QString& text, const QFont& font, int maxHeight);
    void makeButtons();
    // Heights of the views above the buttons within `maxHeight`, then the window's size and the views'
    // places.
    void layOut(int maxHeight);
    int contentHeight() const;

    QKErrorController::Instance& m_controller;
    std::unique_ptr<TAVOWindow> m_window;
    QTextEdit* m_heading = nullptr;
    QTextEdit* m_message = nullptr;
    QTextEdit* m_report = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_send = nullptr;
    QString m_reportText;
    // What each text view's whole text needs, and the height it has before it gives way to another.
    struct TextHeights {
        int text = 0;
        int wanted = 0;
    };
    QHash<QTextEdit*, TextHeights> m_heights;
};
