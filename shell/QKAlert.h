#pragma once
// The program's alert panel: a window title, a bold statement, a message (plain or styled text, pictures
// included), an icon, a row of buttons from the right and an optional "Don't show this again" check box.
// It runs application-modally or as a sheet on a window, pumping its modal session by hand, and answers
// the index of the pressed button. Its window comes from the form "Alert"; the spacings that the form
// shows decide the size, so the look is changed in the form, not here.
#include "views/TAVOWindow.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QKAlert;
class QKAlertButton;
class QLabel;
class QTextDocument;
class QTextEdit;
struct QMetaObject;
namespace Ui {
class Alert;
}

// Optional hooks; the defaults reproduce a delegate that does not implement them.
class QKAlertDelegate {
public:
    virtual ~QKAlertDelegate() = default;
    // Asked once per turn of the run; false ends the run at once.
    virtual bool alertShouldContinueRunning(QKAlert* alert);
    // Asked when a button is pressed; false keeps the alert up.
    virtual bool alertShouldStopWithCode(QKAlert* alert, qint64 code);
    // After the run, once the window is hidden.
    virtual void alertDidStopWithCode(QKAlert* alert, qint64 code);
};

// The alert's window: the alert background, and no close button (a button ends the alert).
class QKAlertWindow : public TAVOWindow {
    Q_OBJECT
public:
    explicit QKAlertWindow(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};

class QKAlert {
public:
    QKAlert(const QString& title, const QString& statement, const QString& message, const QImage& icon,
            const QStringList& buttonTitles);
    // The non-empty titles of the three, in order.
    QKAlert(const QString& title, const QString& statement, const QString& message, const QImage& icon,
            const QString& button1Title, const QString& button2Title = {}, const QString& button3Title = {});
    ~QKAlert();
    QKAlert(const QKAlert&) = delete;
    QKAlert& operator=(const QKAlert&) = delete;

    static std::unique_ptr<QKAlert> alertWithTitle(const QString& title, const QString& statement, const QString& message,
                                                   const QImage& icon, const QStringList& buttonTitles);

    // --- Class-wide values --------------------------------------------------------------------------
    static QFont statementFont(); // bold system font, 13 pixels
    static QFont messageFont();   // system font, 11 pixels; callers size HTML messages with it
    // "dontShowAlert.<identifier>" is not YES.
    static bool canShowAlertForIdentifier(const QString& identifier);
    static QString dontShowAlertKey(const QString& identifier);
    // The user-attention code of alerts made afterwards (0 until launching has finished).
    static void setDefaultRequestUserAttentionType(quint64 type);
    static quint64 defaultRequestUserAttentionType();

    // --- Class options of alerts made afterwards (QKAlertClassOptions.cpp) ---------------------------
    // Whether alerts show the desktop's plain window background rather than the alert background. The title
    // bar stays the window manager's: no window system here lets content run under it.
    static void setUseFullContentView(bool use);
    static bool useFullContentView();
    // The classes of the statement field and check-box label (a QLabel subclass) and of the message view (a
    // QTextEdit subclass), each with a Q_INVOKABLE constructor taking the parent widget. A class that is
    // neither, or cannot be made, is refused (false) and the class stays. Null or the form's own class
    // (QLabel, QTextEdit: readable by assistive technology) keeps the form's widgets.
    static bool setTextFieldClass(const QMetaObject* cls);
    static const QMetaObject* textFieldClass();
    static bool setTextViewClass(const QMetaObject* cls);
    static const QMetaObject* textViewClass();
    // The text in statementFont() or messageFont(), nothing else.
    static std::unique_ptr<QTextDocument> attributedStringWithStatement(const QString& statement);
    static std::unique_ptr<QTextDocument> attributedStringWithMessage(const QString& message);

    // --- Runs: each answers the index of the pressed button -------------------------------------------
    qint64 runModal();
    qint64 runModalWithCompletionBlock(const std::function<void(qint64)>& completion);
    // Plays the sound file at the alert volume instead of the beep (the beep for an empty path).
    qint64 runModalWithAlertSoundPath(const QString& soundPath);
    qint64 runAsSheetForWindow(TAVOWindow* window);
    qint64 runAsSheetForWindow(TAVOWindow* window, const std::function<void(qint64)>& completion);
    qint64 runAsSheetForWindow(TAVOWindow* window, const QString& soundPath);

    // --- Contents -----------------------------------------------------------------------------------
    QKAlertWindow* window() const { return m_window.get(); }
    QKAlertButton* buttonAtIndex(qint64 index) const;
    qint64 numberOfButtons() const { return m_buttons.size(); }
    QLabel* iconView() const;
    QLabel* statementField() const;
    QTextEdit* messageView() const;

    // A null image shows the caution icon with the application's icon in its lower-right quarter.
    void setIcon(const QImage& icon);
    QImage icon() const;
    void setTitle(const QString& title);
    QString title() const;
    void setStatement(const QString& statement);
    QString statement() const;
    // Plain text in messageFont(); a styled text is shown as it is (pictures of attachment cells too).
    void setMessage(const QString& message);
    void setMessage(const QTextDocument& message);
    QString message() const;
    // Empty titles give one "OK" button.
    void setButtonTitles(const QStringList& titles);
    // Re-titles one button (an empty title hides it) and closes the row up behind it.
    void setTitleForButton(const QString& title, qint64 index);

    void setDelegate(QKAlertDelegate* delegate) { m_delegate = delegate; }
    QKAlertDelegate* delegate() const { return m_delegate; }

    QCheckBox* dontShowThisAgainButton() const;
    QLabel* dontShowThisAgainButtonLabel() const;
    void setDontShowThisAgainMessage(const QString& message);
    void showDontShowThisAgainButton();
    void hideDontShowThisAgainButton();
    QString dontShowThisAgainIdentifier() const { return m_dontShowThisAgainIdentifier; }
    void setDontShowThisAgainIdentifier(const QString& identifier) { m_dontShowThisAgainIdentifier = identifier; }

    quint64 requestUserAttentionType() const { return m_requestUserAttentionType; }
    void setRequestUserAttentionType(quint64 type) { m_requestUserAttentionType = type; }

    // Sizes the window from the form's spacings and places the buttons, message, statement and icon.
    void layoutSubviews();

    // The action of every button.
    void buttonPressed(QKAlertButton* button);

    // The spacings measured from the form.
    struct Spacings {
        int defaultWindowWidth = 0;
        int topWindowEdgeToStatement = 0;
        int statementToMessage = 0;
        int messageToButtons = 0;
        int buttonsToBottomWindowEdge = 0;
        int buttonsToSideWindowEdge = 0;
    };
    Spacings spacings() const { return m_spacings; }

private:
    void construct(const QString& title, const QString& statement, const QString& message, const QImage& icon,
                   const QStringList& buttonTitles);
    // Puts widgets of the chosen label classes in place of the form's, each with the replaced one's settings.
    void applyClassOptions();
    void applyMessageHeight();
    qint64 runLoop();
    void finishRun(qint64 result);
    // Return and Escape where the caller set no key equivalent: Return presses the first button,
    // Escape the Cancel button or the only button.
    void applyDefaultKeys();
    // Gives the window a new content size; widgets keep their distance to the bottom edge.
    void resizeKeepingBottoms(const QRect& frame);

    std::unique_ptr<QKAlertWindow> m_window;
    std::unique_ptr<Ui::Alert> m_ui;
    QList<QKAlertButton*> m_buttons;
    Spacings m_spacings;
    int m_checkBoxBottomSpacing = 0;
    int m_labelBottomSpacing = 0;
    int m_sheetTopHeight = 0;
    QString m_dontShowThisAgainIdentifier;
    QKAlertDelegate* m_delegate = nullptr;
    quint64 m_requestUserAttentionType = 0;
    QImage m_icon;
};
