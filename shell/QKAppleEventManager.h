#pragma once
// The application's event manager: every event that reaches the application object passes through it
// (as an event filter), and a quit request first ends the editing in every document window, so that a
// value still being typed is committed before unsaved documents are reviewed.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QEvent;
class QWidget;

class QKAppleEventManager : public QObject {
    Q_OBJECT
public:
    // The windows of every window controller of every open document, in the document controller's order.
    using DocumentWindowsProvider = std::function<QList<QWidget*>()>;

    QKAppleEventManager();

    // Sets who answers the open documents' windows (the document controller); an empty provider means
    // there are no documents.
    void setDocumentWindowsProvider(DocumentWindowsProvider provider);
    // The open documents' windows; empty without a provider.
    QList<QWidget*> documentWindows() const { return m_documentWindows ? m_documentWindows() : QList<QWidget*>(); }

    // Handles one event sent to `receiver` before the receiver sees it. A quit request (QEvent::Quit)
    // first ends editing in every document window. Answers whether the event was consumed: never,
    // so every event, the quit request included, is then handled as usual.
    bool dispatchRawAppleEvent(QObject* receiver, QEvent* event);

    // Makes the window itself the holder of its keyboard focus, which ends any editing in progress in
    // it: a field being edited, or an item editor, commits its value. No effect for a null window.
    static void endEditingInWindow(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DocumentWindowsProvider m_documentWindows;
};
