#pragma once
// Collects the errors of one user action as a tree of named scopes and named errors, gives each its
// title and message from the bundle resource errors.plist (chosen by the running system's version),
// logs the errors marked for logging and turns the tree into the report text of the error window.
//
// Calling order of one action: removeAllErrors; beginInvisibleErrorScope; beginErrorScope with the
// action's scope name (nested scopes for sub-steps); addErrorNamed for each failure; endErrorScope with
// the invisible scope; then, when something failed, displayErrorsForParentWindow.
//
// Every thread has its own controller (QKErrorController::Instance). The static operations of
// QKErrorController act on the calling thread's controller; errorControllerForMainThread() hands work
// on other threads (the part writer) the main thread's. A controller guards its state with a mutex, so
// that recording from another thread while the main thread reads is safe.
#include <QImage>
#include <QList>
#include <mutex>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QTextCharFormat>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTextDocument;
class QThread;

namespace platform {
class Error;
}

struct QKErrorItem;
using QKErrorItemPtr = std::shared_ptr<QKErrorItem>;

// One entry of the report: an actual error, or a scope when it has a child list. Items are shared, so
// the scope a caller holds is the one in the tree; scopes are matched by identity. An item held in a
// controller's tree changes only under that controller's lock: read trees through the controller.
struct QKErrorItem {
    // "name", "title", "message", "details", "log" (bool), "icon" (QImage), "invisibleErrorScope" and
    // whatever other key the errors.plist entry holds.
    QVariantMap values;
    // The scope's children ("errors"); absent for an actual error.
    std::optional<QList<QKErrorItemPtr>> errors;

    static QKErrorItemPtr make(QVariantMap values = {}) { return std::make_shared<QKErrorItem>(QKErrorItem{std::move(values), {}}); }
    static QKErrorItemPtr makeScope(QVariantMap values = {})
    {
        return std::make_shared<QKErrorItem>(QKErrorItem{std::move(values), QList<QKErrorItemPtr>()});
    }

    bool isScope() const { return errors.has_value(); }
    bool isInvisibleScope() const { return values.contains(QStringLiteral("invisibleErrorScope")); }
    QString text(const QString& key) const { return values.value(key).toString(); }
    QString name() const { return text(QStringLiteral("name")); }
    QString title() const { return text(QStringLiteral("title")); }
    QString message() const { return text(QStringLiteral("message")); }
    QString details() const { return text(QStringLiteral("details")); }
    // A copy of the item and of every item below it.
    QKErrorItemPtr deepCopy() const;
};

class QKErrorController {
public:
    class Instance;
    // The window layer above shows the report; the engine knows its windows only as objects.
    using Presenter = std::function<void(Instance& controller, QObject* parentWindow)>;
    // Draws the warning symbol of the default error icon (the window layer's style has it).
    using WarningSymbolSource = std::function<QImage()>;

    // --- Controllers ----------------------------------------------------------------------------------
    // The thread's controller, created on first use and kept until the thread ends.
    static std::shared_ptr<Instance> errorControllerForThread(QThread* thread);
    static std::shared_ptr<Instance> errorControllerForCurrentThread();
    static std::shared_ptr<Instance> errorControllerForMainThread();
    // One process-wide controller, made on first use.
    static std::shared_ptr<Instance> sharedErrorController();

    // --- Class state ----------------------------------------------------------------------------------
    // Start-up: sets the built-in default master error and notes the main thread.
    static void load();
    // A dictionary is kept; nullopt builds {"log": true, "title": "<display name> encountered the following error(s):"}.
    static void setDefaultMasterError(const std::optional<QVariantMap>& error);
    static QVariantMap defaultMasterError();

    // --- The calling thread's controller --------------------------------------------------------------
    static void setErrorIcon(const QImage& icon);
    static QImage errorIcon();
    static void addBaseErrors(const QVariant& errors);
    static void addBaseErrorScopes(const QVariant& scopes);
    static std::optional<QVariantMap> errorNamed(const QString& name);
    static std::optional<QVariantMap> errorScopeNamed(const QString& name);
    static QKErrorItemPtr beginErrorScope(const QString& name, const QString& details = QString());
    static QKErrorItemPtr beginErrorScopeWithTitle(const QString& title, const QString& message = QString(),
                                                   const QString& details = QString());
    static QKErrorItemPtr beginInvisibleErrorScope();
    static void endErrorScope(const QKErrorItemPtr& scope);
    static QKErrorItemPtr addErrorNamed(const QString& name, const QString& details = QString());
    // The same, with a title and message of its own for the case at hand in place of the entry's (a
    // null text keeps the entry's).
    static QKErrorItemPtr addErrorNamed(const QString& name, const QString& details, const QString& title, const QString& message);
    static void addErrors(const QList<QKErrorItemPtr>& items);
    static QKErrorItemPtr addErrorWithTitle(const QString& title, const QString& message, const QImage& icon, bool log);
    static QKErrorItemPtr addErrorWithTitle(const QString& title, const QString& message, const QString& details,
                                            const QImage& icon, bool log);
    static void setMasterError(const QString& name);
    static std::optional<QVariantMap> masterError();
    static void setErrors(const QList<QKErrorItemPtr>& items);
    static QList<QKErrorItemPtr> errors();
    static void removeAllErrors();
    static bool hasActualErrors();
    static bool containsErrorNamed(const QString& name);
    static void displayErrorsForParentWindow(QObject* parentWindow);
    static void displayErrorsForParentWindow(QObject* parentWindow, bool waitUntilDone);

    // --- Report text ----------------------------------------------------------------------------------
    // Sizes are in pixels, which is what the platform's points map to here.
    static QTextCharFormat scopeAttributes();   // 10 px, grey
    static QTextCharFormat errorAttributes();   // 10 px, text colour
    static QTextCharFormat titleAttributes();   // 10 px bold, text colour
    static QTextCharFormat messageAttributes(); // 10 px, text colour
    static QTextCharFormat detailsAttributes(); // 10 px slanted, text colour
    // True when an actual error lies somewhere below the scope.
    static bool errorScopeContainsError(const QKErrorItemPtr& item);
    // The item's text at the indent (pixels); nullptr for a scope without an actual error below it.
    static std::unique_ptr<QTextDocument> errorAsAttributedString(const QKErrorItemPtr& item, float indent);
    // The bundle path of the report's error marker image, which is also its name in the report text.
    static QString errorMarkerImageName();

    // --- Details of failed file operations ------------------------------------------------------------
    // Paths may be given as strings or as file URLs. The error text is empty without an error.
    static QString detailsForCopyItemAt(const QVariant& source, const QVariant& destination,
                                        const platform::Error* error);
    static QString detailsForMoveItemAt(const QVariant& source, const QVariant& destination,
                                        const platform::Error* error);
    static QString detailsForItemAt(const QVariant& item, const platform::Error* error);

    // --- The e-mail report -----------------------------------------------------------------------------
    // The report's address and the maker's name: the information property list's "QKSupportMailAddress"
    // and "QKMakerName", which whoever packages the program sets; empty when not set.
    static QString reportMailAddress();
    static QString makerName();
    // "mailto:<address>?subject=<name> <version> (<build>) Error Report&body=<body>", the name and the
    // body percent-escaped as UTF-8; empty when there is no report address.
    static QUrl reportMailURL(const QString& body);
    // "Send to <maker>..." ("Send Report..." without a maker's name); empty when there is no address.
    static QString sendReportButtonTitle();

    // --- The error window -----------------------------------------------------------------------------
    // What shows a controller's report on the main thread (the error window). It runs only while the
    // controller has no window up, and is expected to clear the controller's errors when its window
    // closes. Without one, display requests leave the errors recorded.
    static void setErrorWindowPresenter(Presenter presenter);
    // What the default error icon shows under the application's icon; without one the default icon is
    // a null image.
    static void setWarningSymbolSource(WarningSymbolSource source);
};

class QKErrorController::Instance : public std::enable_shared_from_this<QKErrorController::Instance> {
public:
    // Reads errors.plist from the bundle; without it the controller has no base errors or scopes.
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A null image asks for the default: a warning icon with the application's icon in its lower right
    // quarter, made on the main thread when first asked for.
    void setErrorIcon(const QImage& icon);
    QImage errorIcon();
    // Merge the errors.plist "errors" / "errorScopes" dictionaries after choosing their texts by system
    // version; anything but a dictionary is ignored.
    void addBaseErrors(const QVariant& errors);
    void addBaseErrorScopes(const QVariant& scopes);
    // The report: a header line, then every item with an actual error; without any, a help text.
    std::unique_ptr<QTextDocument> errorsAsAttributedString() const;
    std::optional<QVariantMap> errorNamed(const QString& name) const;
    std::optional<QVariantMap> errorScopeDescriptionNamed(const QString& name) const;

    // Opens a scope inside the innermost open one; nullptr (and two log lines) for an unknown name.
    QKErrorItemPtr beginErrorScope(const QString& name, const QString& details = QString());
    QKErrorItemPtr beginErrorScopeWithTitle(const QString& title, const QString& message = QString(),
                                            const QString& details = QString());
    QKErrorItemPtr beginInvisibleErrorScope();
    // Closes the scope (matched by identity) and every scope opened after it; nullptr closes the
    // innermost one. Recorded items stay.
    void endErrorScope(const QKErrorItemPtr& scope);
    // Records an error, newest first, in the innermost open scope; an unknown name becomes its own
    // title, a null name "Unknown Error". Entries marked "log" are written to the system log. A title
    // or message given stands in place of the entry's.
    QKErrorItemPtr addErrorNamed(const QString& name, const QString& details = QString(), const QString& title = QString(),
                                 const QString& message = QString());
    void addErrors(const QList<QKErrorItemPtr>& items);
    QKErrorItemPtr addErrorWithTitle(const QString& title, const QString& message, const QImage& icon, bool log);
    QKErrorItemPtr addErrorWithTitle(const QString& title, const QString& message, const QString& details,
                                     const QImage& icon, bool log);
    // The base error of that name, or none when the name is unknown.
    void setMasterError(const QString& name);
    std::optional<QVariantMap> masterError() const;
    void setErrors(const QList<QKErrorItemPtr>& items);
    // A copy of the top-level items, safe to read while other threads record.
    QList<QKErrorItemPtr> errors() const;
    void removeAllErrors();
    // The actual errors below the item (the whole tree for nullptr), depth first in list order.
    QList<QKErrorItemPtr> actualErrors(const QKErrorItemPtr& item = nullptr) const;
    bool hasActualErrors() const;
    bool containsErrorNamed(const QString& name) const;

    // Shows the report on the main thread, waiting there when called on the main thread.
    void displayErrorsForParentWindow(QObject* parentWindow);
    void displayErrorsForParentWindow(QObject* parentWindow, bool waitUntilDone);
    // Main thread only: hands the report to the error window unless one is up already.
    void _displayErrorsForParentWindow(QObject* parentWindow);
    // The window showing this controller's report while it is up; null otherwise.
    QObject* errorWindow() const;
    void setErrorWindow(QObject* window);

private:
    void insertNewest(const QKErrorItemPtr& item);
    void appendAndPush(const QKErrorItemPtr& scope);

    mutable std::recursive_mutex m_mutex; // a standard mutex, so that thread checkers see it
    QList<QKErrorItemPtr> m_errors;
    std::optional<QVariantMap> m_masterError;
    QList<QKErrorItemPtr> m_errorScopes;
    QVariantMap m_baseErrorScopes;
    QVariantMap m_baseErrors;
    QImage m_errorIcon;
    bool m_defaultIcon = true;
    QPointer<QObject> m_errorWindow;
};
