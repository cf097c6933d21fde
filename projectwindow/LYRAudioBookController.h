#pragma once
// The window controller of one open project: made by the project document from the form
// "AudioBookController", it holds the document's book, is the book's build delegate, keeps the autosave
// timer and closes itself when its document announces the close. The window's pages are added on top
// of this set-up. Main thread only.
#include "audiobook/LYRAudioBookDelegate.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class LYRAudioBook;
class LYRAudioBookProject;
class TAVOWindow;
namespace Ui { class AudioBookController; }
namespace platform { struct Notification; }

class LYRAudioBookController : public QObject, public LYRAudioBookDelegate {
    Q_OBJECT
public:
    // The window is loaded from the form on the first call of window().
    explicit LYRAudioBookController(const QString& windowNibName);
    ~LYRAudioBookController() override;

    QString windowNibName() const { return m_windowNibName; }
    TAVOWindow* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    Ui::AudioBookController* ui() const { return m_ui.get(); }

    LYRAudioBookProject* document() const { return m_document; }
    // Observes the will-close notification of this document only and keeps the autosave timer in step.
    void setDocument(LYRAudioBookProject* document);
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book);
    std::shared_ptr<LYRAudioBook> audioBook() const { return m_audioBook; }
    // Closing the window closes the document.
    void setShouldCloseDocument(bool shouldClose) { m_shouldCloseDocument = shouldClose; }
    bool shouldCloseDocument() const { return m_shouldCloseDocument; }

    // True while a build runs; the document refuses to close and disables Revert, Save and Close.
    bool processing = false;
    // A Cancel button was pressed: the next progress callback answers NO.
    bool userCanceled = false;
    double progressPercentage = 0;
    // Stops a running build: the next progress callback of the build answers NO.
    void window_Build_Process_Cancel();

    // A repeating timer of "autosaveInterval" minutes that saves the document when it has changes.
    void initAutosaveTimer();
    void destroyAutosaveTimer();
    bool hasAutosaveTimer() const { return m_autosaveTimer != nullptr; }
    void autosave();

    // Detaches the window's content from the book before the document goes, and hides the window.
    void close();
    void documentWillCloseNotification(const platform::Notification& notification);

    bool audiobookShouldContinueWithPhase(LYRAudioBook* audiobook, qint64 phase, const QString& phaseDescription,
                                          double percent) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();

    QString m_windowNibName;
    std::unique_ptr<Ui::AudioBookController> m_ui;
    QPointer<TAVOWindow> m_window;
    LYRAudioBookProject* m_document = nullptr;
    std::shared_ptr<LYRAudioBook> m_audioBook;
    bool m_shouldCloseDocument = false;
    QTimer* m_autosaveTimer = nullptr;
    bool m_closing = false;
};
