/*
 * Records failures as trees of shared items, in one controller per thread plus a process-wide one,
 * and hands them to the window layer for display. The static functions find the calling thread's
 * controller in a locked registry, making it on first use, and forward to it. A new controller
 * copies the default master error and loads its base entries from errors.plist. Beginning a scope
 * pushes it on a stack of open scopes; a new error goes into the scope on top, or to the top level
 * when none is open. A display request runs on the application's thread and calls the presenter
 * unless a window is up.
 */
#include "foundation/QKErrorController.h"

#include "foundation/QKLog.h"
#include "foundation/QKVersion.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringFormat.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QThread>
#include <cmath>

namespace {

const QString kName = QStringLiteral("name");
const QString kTitle = QStringLiteral("title");
const QString kMessage = QStringLiteral("message");
const QString kDetails = QStringLiteral("details");
const QString kLog = QStringLiteral("log");
const QString kIcon = QStringLiteral("icon");
const QString kInvisible = QStringLiteral("invisibleErrorScope");

// Class-level state. The default master error is set at start-up, before other threads exist, but is
// guarded all the same because tests and late callers may set it.
std::mutex g_classMutex;
// Empty until load() or the first defaultMasterError() call fills it; setDefaultMasterError()
// stores a map in every case, so once filled it is never empty again.
std::optional<QVariantMap> g_defaultMasterError;
// Consulted only while no QCoreApplication exists; see mainThread().
QThread* g_mainThread = nullptr;
QKErrorController::Presenter g_presenter;
QKErrorController::WarningSymbolSource g_warningSymbol;

// Guards the map, not the controllers in it. g_classMutex may be taken while this one or a
// controller's own mutex is held, so code holding g_classMutex must not take either of them, or
// two threads could deadlock.
std::mutex g_registryMutex;
QHash<QThread*, std::shared_ptr<QKErrorController::Instance>>& registry()
{
    static QHash<QThread*, std::shared_ptr<QKErrorController::Instance>> controllers;
    return controllers;
}

// Drops the registry's reference to a thread's controller. Other holders of the shared pointer
// keep it alive. A thread without an entry is fine: take() then yields a null pointer, so a second
// call for the same thread does nothing.
void forgetThread(QThread* thread)
{
    // Declared before the inner block so that it outlives the lock: if this is the last reference,
    // the controller's destructor runs with the registry already unlocked.
    std::shared_ptr<QKErrorController::Instance> dropped;
    {
        std::lock_guard lock(g_registryMutex);
        dropped = registry().take(thread);
    }
    // `dropped` is released outside the lock.
}

// Builds the title from the localized format and the first name that is not empty: the display
// name, then the bundle's name, then the executable's. It reads the bundle and takes no lock, so
// callers run it before locking g_classMutex.
QVariantMap builtInDefaultMasterError()
{
    const QString format = platform::Bundle::main().localizedString(
        QStringLiteral("%@ encountered the following error(s):"), QString(), QStringLiteral("QuorilKit"));
    // The name a person reads, not the program file's name.
    const platform::Bundle& bundle = platform::Bundle::main();
    QString name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    if (name.isEmpty())
        name = bundle.name();
    if (name.isEmpty())
        name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString();
    return QVariantMap{{kLog, true}, {kTitle, platform::stringWithFormat(format, name)}};
}

// The application's thread when there is an application, else the thread that load() noted. With
// neither, the calling thread is returned, so before start-up isMainThread() holds on whichever
// thread asks.
QThread* mainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app->thread();
    std::lock_guard lock(g_classMutex);
    return g_mainThread ? g_mainThread : QThread::currentThread();
}

bool isMainThread() { return QThread::currentThread() == mainThread(); }

// Receives the end of every thread that has a controller; lives as long as the process.
QObject* threadEndContext()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app;
    static QObject* context = [] {
        auto* object = new QObject;
        object->moveToThread(mainThread());
        return object;
    }();
    return context;
}

// Chooses the entry's `textKey` from the first element of `listKey` whose version range holds the
// running system; the entry keeps its plain text when none does.
void selectByVersion(QVariantMap& entry, const QString& listKey, const QString& textKey)
{
    // The first match wins, so the order of the list matters. With {max 10.9, "A"} and {min 10.10,
    // "B"} on a running 10.15, the first fails its maximum and "B" is taken.
    const QKVersion running = QKOperatingSystemVersion();
    const QVariantList list = entry.value(listKey).toList();
    for (const QVariant& element : list) {
        const QVariantMap choice = element.toMap();
        // A choice lacking the wanted text must not end the search, since a later one may fit and
        // have it.
        if (!choice.contains(textKey))
            continue;
        // Each bound may be missing: the minimum then becomes 0 and the maximum the running
        // version itself, so that a missing bound excludes nothing.
        const QKVersion minimum = QKVersionFromString(choice.value(QStringLiteral("minOSVersion"), QStringLiteral("0")));
        const QKVersion maximum = QKVersionFromString(
            choice.value(QStringLiteral("maxOSVersion"), QKOperatingSystemVersionString()));
        if (QKVersionIsAtLeast(running, minimum) && QKVersionIsAtMost(running, maximum)) {
            entry.insert(textKey, choice.value(textKey));
            return;
        }
    }
}

// An exact type test: a QVariantHash or a list does not count, even where Qt could convert it.
bool isDictionary(const QVariant& value) { return value.typeId() == QMetaType::QVariantMap; }

// The entries of errors.plist with their texts chosen for the running system. Errors get their key as
// "name" when they have none and choose a message too; scopes choose only a title. An entry that is
// not a dictionary cannot be used and is left out.
QVariantMap preparedEntries(QVariantMap entries, bool errors)
{
    // The iterator moves on in two ways: erase() returns the next entry, and a kept entry is
    // stepped over at the end of the loop body. Advancing in the loop header as well would skip
    // the entry after each erased one.
    for (auto it = entries.begin(); it != entries.end();) {
        if (!isDictionary(it.value())) {
            it = entries.erase(it);
            continue;
        }
        // toMap() yields a copy, so the changes made here reach the result only through the
        // assignment back to it.value().
        QVariantMap entry = it.value().toMap();
        if (errors && !entry.contains(kName))
            entry.insert(kName, it.key());
        selectByVersion(entry, QStringLiteral("titles"), kTitle);
        if (errors)
            selectByVersion(entry, QStringLiteral("messages"), kMessage);
        it.value() = entry;
        ++it;
    }
    return entries;
}

// Logs each line of the details separately, indented by a tab. Blank lines are dropped: "a\n\nb"
// gives two log lines, and an empty text gives none.
void logDetails(const QString& details)
{
    if (details.isNull())
        return;
    const QStringList lines = details.split(u'\n');
    for (const QString& line : lines)
        if (!line.isEmpty())
            QKLog(QStringLiteral("\t%@"), line);
}

// Walks the tree depth first and gathers the leaves that are not scopes. A scope itself is never
// added, so a tree of nothing but nested empty scopes yields an empty list. The items added are
// the shared ones, not copies.
void collectActualErrors(const QKErrorItemPtr& item, QList<QKErrorItemPtr>& out)
{
    if (!item)
        return;
    if (!item->isScope()) {
        out.append(item);
        return;
    }
    for (const QKErrorItemPtr& child : *item->errors)
        collectActualErrors(child, out);
}

// Composes the warning symbol with the application's icon over its lower right quarter. Returns a
// null image without a symbol source, without an application, or off the main thread; errorIcon()
// then keeps nothing and tries again at its next call.
QImage defaultErrorIcon()
{
    // The source is copied out and called after unlocking, because g_classMutex is not recursive
    // and the callback may come back into functions that lock it.
    QKErrorController::WarningSymbolSource source;
    {
        std::lock_guard lock(g_classMutex);
        source = g_warningSymbol;
    }
    if (!source || !QCoreApplication::instance() || !isMainThread())
        return {};
    QImage icon = source();
    if (icon.isNull())
        return {};
    // 64 points, in the pixels of the screen: sharp where a point is more than one pixel.
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const qreal ratio = gui ? std::max<qreal>(1, gui->devicePixelRatio()) : 1;
    // Rounded up so that a fractional ratio does not lose a pixel: a ratio of 1.25 gives 80, and
    // 1.1 gives 71 from 70.4.
    const int side = int(std::ceil(64 * ratio));
    // With a ratio of 1, painter coordinates are plain pixels, which the drawing below relies on.
    // The real ratio is set again at the end, so that the finished image measures about 64 points.
    icon.setDevicePixelRatio(1);
    icon = icon.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString iconFile = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleIconFile")).toString();
    if (!iconFile.isEmpty()) {
        // The property list may name the icon with or without its extension, so the name is tried
        // as it stands first and then as a png.
        QString path = platform::Bundle::main().pathForResource(iconFile, QString());
        if (path.isEmpty())
            path = platform::Bundle::main().pathForResource(iconFile, QStringLiteral("png"));
        const QImage appIcon(path);
        // A missing or unreadable icon file leaves the plain warning symbol. When there is one,
        // integer halving puts any odd pixel into the quarter: a side of 71 starts at 35 and draws
        // 36 pixels, reaching the edge exactly.
        if (!appIcon.isNull()) {
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The lower right quarter.
            painter.drawImage(QRectF(side / 2, side / 2, side - side / 2, side - side / 2), appIcon);
        }
    }
    icon.setDevicePixelRatio(ratio);
    return icon;
}

} // namespace

// Copies the whole subtree. An empty child list is kept as an empty list, not left absent, because
// the presence of the list is what makes an item a scope. The copies are new objects, so
// endErrorScope() will not match them with open scopes.
QKErrorItemPtr QKErrorItem::deepCopy() const
{
    auto copy = std::make_shared<QKErrorItem>(QKErrorItem{values, {}});
    if (errors) {
        copy->errors = QList<QKErrorItemPtr>();
        for (const QKErrorItemPtr& child : *errors)
            copy->errors->append(child ? child->deepCopy() : nullptr);
    }
    return copy;
}

// --- Controllers ----------------------------------------------------------------------------------------

std::shared_ptr<QKErrorController::Instance> QKErrorController::errorControllerForThread(QThread* thread)
{
    if (!thread)
        return nullptr;
    {
        std::lock_guard lock(g_registryMutex);
        if (auto found = registry().value(thread))
            return found;
    }
    auto controller = std::make_shared<Instance>();
    std::lock_guard lock(g_registryMutex);
    if (auto found = registry().value(thread))
        return found; // made by another thread meanwhile
    registry().insert(thread, controller);
    // A thread's controller lives as long as the thread runs; a restarted thread starts afresh. The
    // connections name a context object of the main thread: without one the thread's own data would be
    // their receiver's and hold itself alive, so Qt's object of a plain thread would never be freed.
    QObject* context = threadEndContext();
    // A direct connection runs forgetThread() in the thread that emits the signal, so the entry
    // goes without waiting for the context's event loop.
    QObject::connect(thread, &QThread::finished, context, [thread] { forgetThread(thread); }, Qt::DirectConnection);
    // Covers a QThread object deleted without a finished signal, such as one never started. The
    // pointer serves as a key and is not dereferenced, but a stale entry would pass to a new
    // thread object at the same address.
    QObject::connect(thread, &QObject::destroyed, context, [thread] { forgetThread(thread); }, Qt::DirectConnection);
    return controller;
}

// The forwarding functions use the result without a null check: QThread::currentThread() returns
// an object even for a thread that Qt did not start.
std::shared_ptr<QKErrorController::Instance> QKErrorController::errorControllerForCurrentThread()
{
    return errorControllerForThread(QThread::currentThread());
}

std::shared_ptr<QKErrorController::Instance> QKErrorController::errorControllerForMainThread()
{
    return errorControllerForThread(mainThread());
}

// Not entered in the registry, so the end of a thread never drops it, and the static forwarding
// functions do not reach it. Callers use the returned instance directly.
std::shared_ptr<QKErrorController::Instance> QKErrorController::sharedErrorController()
{
    static const std::shared_ptr<Instance> shared = std::make_shared<Instance>();
    return shared;
}

// --- Class state ----------------------------------------------------------------------------------------

void QKErrorController::load()
{
    {
        std::lock_guard lock(g_classMutex);
        // The first call decides; a later load() from another thread leaves the noted thread as it
        // is.
        if (!g_mainThread)
            g_mainThread = QThread::currentThread();
    }
    // Called after the block has released g_classMutex, because setDefaultMasterError() locks the
    // same mutex, which is not recursive.
    setDefaultMasterError(std::nullopt);
}

// Affects controllers built afterwards: each one copies the default in its constructor, so
// existing controllers keep the master error they have.
void QKErrorController::setDefaultMasterError(const std::optional<QVariantMap>& error)
{
    // Worked out before locking, so that the bundle is not read while the class mutex is held.
    const QVariantMap value = error ? *error : builtInDefaultMasterError();
    std::lock_guard lock(g_classMutex);
    g_defaultMasterError = value;
}

QVariantMap QKErrorController::defaultMasterError()
{
    {
        std::lock_guard lock(g_classMutex);
        if (g_defaultMasterError)
            return *g_defaultMasterError;
    }
    // Used before start-up ran: the built-in default, as start-up would have set it.
    setDefaultMasterError(std::nullopt);
    std::lock_guard lock(g_classMutex);
    return *g_defaultMasterError;
}

void QKErrorController::setErrorWindowPresenter(Presenter presenter)
{
    std::lock_guard lock(g_classMutex);
    g_presenter = std::move(presenter);
}

void QKErrorController::setWarningSymbolSource(WarningSymbolSource source)
{
    std::lock_guard lock(g_classMutex);
    g_warningSymbol = std::move(source);
}

// --- Forwarding to the calling thread's controller ------------------------------------------------------

void QKErrorController::setErrorIcon(const QImage& icon) { errorControllerForCurrentThread()->setErrorIcon(icon); }
QImage QKErrorController::errorIcon() { return errorControllerForCurrentThread()->errorIcon(); }
void QKErrorController::addBaseErrors(const QVariant& errors) { errorControllerForCurrentThread()->addBaseErrors(errors); }
void QKErrorController::addBaseErrorScopes(const QVariant& scopes)
{
    errorControllerForCurrentThread()->addBaseErrorScopes(scopes);
}
std::optional<QVariantMap> QKErrorController::errorNamed(const QString& name)
{
    return errorControllerForCurrentThread()->errorNamed(name);
}
// Unlike errorNamed(), which is silent, a lookup of an unknown scope name writes a log line.
std::optional<QVariantMap> QKErrorController::errorScopeNamed(const QString& name)
{
    return errorControllerForCurrentThread()->errorScopeDescriptionNamed(name);
}
QKErrorItemPtr QKErrorController::beginErrorScope(const QString& name, const QString& details)
{
    return errorControllerForCurrentThread()->beginErrorScope(name, details);
}
QKErrorItemPtr QKErrorController::beginErrorScopeWithTitle(const QString& title, const QString& message,
                                                           const QString& details)
{
    return errorControllerForCurrentThread()->beginErrorScopeWithTitle(title, message, details);
}
QKErrorItemPtr QKErrorController::beginInvisibleErrorScope()
{
    return errorControllerForCurrentThread()->beginInvisibleErrorScope();
}
void QKErrorController::endErrorScope(const QKErrorItemPtr& scope) { errorControllerForCurrentThread()->endErrorScope(scope); }
QKErrorItemPtr QKErrorController::addErrorNamed(const QString& name, const QString& details)
{
    return errorControllerForCurrentThread()->addErrorNamed(name, details);
}
QKErrorItemPtr QKErrorController::addErrorNamed(const QString& name, const QString& details, const QString& title,
                                                const QString& message)
{
    return errorControllerForCurrentThread()->addErrorNamed(name, details, title, message);
}
void QKErrorController::addErrors(const QList<QKErrorItemPtr>& items) { errorControllerForCurrentThread()->addErrors(items); }
QKErrorItemPtr QKErrorController::addErrorWithTitle(const QString& title, const QString& message, const QImage& icon, bool log)
{
    return errorControllerForCurrentThread()->addErrorWithTitle(title, message, icon, log);
}
QKErrorItemPtr QKErrorController::addErrorWithTitle(const QString& title, const QString& message, const QString& details,
                                                    const QImage& icon, bool log)
{
    return errorControllerForCurrentThread()->addErrorWithTitle(title, message, details, icon, log);
}
void QKErrorController::setMasterError(const QString& name) { errorControllerForCurrentThread()->setMasterError(name); }
std::optional<QVariantMap> QKErrorController::masterError() { return errorControllerForCurrentThread()->masterError(); }
void QKErrorController::setErrors(const QList<QKErrorItemPtr>& items) { errorControllerForCurrentThread()->setErrors(items); }
QList<QKErrorItemPtr> QKErrorController::errors() { return errorControllerForCurrentThread()->errors(); }
void QKErrorController::removeAllErrors() { errorControllerForCurrentThread()->removeAllErrors(); }
bool QKErrorController::hasActualErrors() { return errorControllerForCurrentThread()->hasActualErrors(); }
bool QKErrorController::containsErrorNamed(const QString& name)
{
    return errorControllerForCurrentThread()->containsErrorNamed(name);
}
void QKErrorController::displayErrorsForParentWindow(QObject* parentWindow)
{
    errorControllerForCurrentThread()->displayErrorsForParentWindow(parentWindow);
}
void QKErrorController::displayErrorsForParentWindow(QObject* parentWindow, bool waitUntilDone)
{
    errorControllerForCurrentThread()->displayErrorsForParentWindow(parentWindow, waitUntilDone);
}

// --- Instance -------------------------------------------------------------------------------------------

QKErrorController::Instance::Instance()
    : m_masterError(QKErrorController::defaultMasterError())
{
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("errors"), QStringLiteral("plist"));
    // A missing file needs no special case: the invalid variant becomes an empty map, its values
    // are invalid too, and the two calls below ignore whatever is not a dictionary.
    const QVariant file = path.isEmpty() ? QVariant() : platform::PropertyList::readFile(path);
    const QVariantMap contents = file.toMap();
    addBaseErrors(contents.value(QStringLiteral("errors")));
    addBaseErrorScopes(contents.value(QStringLiteral("errorScopes")));
}

QKErrorController::Instance::~Instance() = default;

void QKErrorController::Instance::setErrorIcon(const QImage& icon)
{
    std::lock_guard lock(m_mutex);
    m_errorIcon = icon;
    // Tells an icon set by a caller from a cached default. Setting a null image also clears the
    // cache, so errorIcon() builds the default anew.
    m_defaultIcon = icon.isNull();
}

QImage QKErrorController::Instance::errorIcon()
{
    std::lock_guard lock(m_mutex);
    // The default is made once and then reused. While it is still null, each call tries again, so
    // a first request from another thread does not prevent a later one on the main thread from
    // succeeding.
    if (m_defaultIcon && m_errorIcon.isNull())
        m_errorIcon = defaultErrorIcon();
    return m_errorIcon;
}

void QKErrorController::Instance::addBaseErrors(const QVariant& errors)
{
    if (!isDictionary(errors))
        return;
    // The texts are chosen before locking. The merge then replaces entries that have the same key,
    // so a later call can override what errors.plist supplied.
    const QVariantMap entries = preparedEntries(errors.toMap(), true);
    std::lock_guard lock(m_mutex);
    m_baseErrors.insert(entries);
}

void QKErrorController::Instance::addBaseErrorScopes(const QVariant& scopes)
{
    if (!isDictionary(scopes))
        return;
    const QVariantMap entries = preparedEntries(scopes.toMap(), false);
    std::lock_guard lock(m_mutex);
    m_baseErrorScopes.insert(entries);
}

std::optional<QVariantMap> QKErrorController::Instance::errorNamed(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    if (name.isNull() || !m_baseErrors.contains(name))
        return std::nullopt;
    return m_baseErrors.value(name).toMap();
}

std::optional<QVariantMap> QKErrorController::Instance::errorScopeDescriptionNamed(const QString& name) const
{
    {
        std::lock_guard lock(m_mutex);
        if (!name.isNull() && m_baseErrorScopes.contains(name))
            return m_baseErrorScopes.value(name).toMap();
    }
    QKLog(QStringLiteral("QKErrorController is missing a description for error scope %@"), name);
    return std::nullopt;
}

// Puts the scope into the tree and on the stack of open scopes; both hold the same object, so what
// is added through the stack appears in the report. Scopes are appended while errors are
// prepended: scope A, error 1, error 2 and scope B at one level, with A ended before error 1 and B
// begun last, give 2, 1, A, B.
void QKErrorController::Instance::appendAndPush(const QKErrorItemPtr& scope)
{
    std::lock_guard lock(m_mutex);
    // Dereferencing the child list relies on every item on the stack having one, so push only
    // items made by makeScope().
    if (!m_errorScopes.isEmpty())
        m_errorScopes.last()->errors->append(scope);
    else
        m_errors.append(scope);
    m_errorScopes.append(scope);
}

// Takes a finished item: its values must be filled in before the call, because from here on other
// threads can read it through the controller.
void QKErrorController::Instance::insertNewest(const QKErrorItemPtr& item)
{
    std::lock_guard lock(m_mutex);
    if (!m_errorScopes.isEmpty())
        m_errorScopes.last()->errors->prepend(item);
    else
        m_errors.prepend(item);
}

QKErrorItemPtr QKErrorController::Instance::beginErrorScope(const QString& name, const QString& details)
{
    QKErrorItemPtr scope;
    // The invisible scope needs no entry in errors.plist. It is recognised by the presence of its
    // key, and any details passed with it are ignored.
    if (name == kInvisible) {
        scope = QKErrorItem::makeScope({{kInvisible, QStringLiteral("")}});
    } else {
        const std::optional<QVariantMap> description = errorScopeDescriptionNamed(name);
        // Nothing is pushed for an unknown name, so errors that follow land in the scope already
        // open. The caller should not hand this nullptr to endErrorScope(), which would close that
        // enclosing scope.
        if (!description) {
            QKLog(QStringLiteral("Couldn't begin error scope named %@"), name);
            return nullptr;
        }
        scope = QKErrorItem::makeScope(*description);
        if (!details.isNull())
            scope->values.insert(kDetails, details);
    }
    appendAndPush(scope);
    return scope;
}

QKErrorItemPtr QKErrorController::Instance::beginErrorScopeWithTitle(const QString& title, const QString& message,
                                                                    const QString& details)
{
    // Without a title no scope is opened. An empty title that is not null is accepted.
    if (title.isNull())
        return nullptr;
    QKErrorItemPtr scope = QKErrorItem::makeScope({{kTitle, title}});
    if (!message.isNull())
        scope->values.insert(kMessage, message);
    if (!details.isNull())
        scope->values.insert(kDetails, details);
    appendAndPush(scope);
    return scope;
}

QKErrorItemPtr QKErrorController::Instance::beginInvisibleErrorScope() { return beginErrorScope(kInvisible); }

void QKErrorController::Instance::endErrorScope(const QKErrorItemPtr& scope)
{
    std::lock_guard lock(m_mutex);
    if (!scope) {
        if (!m_errorScopes.isEmpty())
            m_errorScopes.removeLast();
        return;
    }
    // Cutting the stack at the match also closes scopes left open inside it: with [S, A, B] open,
    // ending A leaves [S], and ending S leaves nothing open. A scope no longer on the stack,
    // because it was closed before or removeAllErrors() ran, changes nothing.
    for (qsizetype i = 0; i < m_errorScopes.size(); ++i) {
        if (m_errorScopes.at(i) == scope) {
            m_errorScopes.resize(i);
            return;
        }
    }
}

// Starts from a copy of the base entry, so the replacements below leave the entry itself unchanged
// for later errors. Null means "not given"; an empty text that is not null does replace the
// entry's.
QKErrorItemPtr QKErrorController::Instance::addErrorNamed(const QString& name, const QString& details, const QString& title,
                                                          const QString& message)
{
    const QString errorName = name.isNull() ? QStringLiteral("Unknown Error") : name;
    const std::optional<QVariantMap> entry = errorNamed(errorName);
    QKErrorItemPtr error;
    if (entry) {
        error = QKErrorItem::make(*entry);
    } else {
        error = QKErrorItem::make({{kName, errorName}, {kTitle, errorName}});
    }
    if (!details.isNull())
        error->values.insert(kDetails, details);
    if (!title.isNull())
        error->values.insert(kTitle, title);
    if (!message.isNull())
        error->values.insert(kMessage, message);
    insertNewest(error);
    // Only a known name can be logged here, since the mark is read from the base entry. The title
    // is read from the new error, so a title given by the caller is the one logged.
    if (entry && entry->value(kLog).toBool()) {
        QKLog(QStringLiteral("%@"), error->values.value(kTitle));
        logDetails(details);
    }
    return error;
}

// Adds to the top level even while a scope is open, and in the order given rather than newest
// first. The items are shared with the caller, not copied. Null items are skipped, which lets the
// other methods walk m_errors without checking for null.
void QKErrorController::Instance::addErrors(const QList<QKErrorItemPtr>& items)
{
    std::lock_guard lock(m_mutex);
    for (const QKErrorItemPtr& item : items)
        if (item)
            m_errors.append(item);
}

QKErrorItemPtr QKErrorController::Instance::addErrorWithTitle(const QString& title, const QString& message,
                                                             const QImage& icon, bool log)
{
    return addErrorWithTitle(title, message, QString(), icon, log);
}

// The error gets no "name", so containsErrorNamed() cannot find it. Texts and icon are stored only
// when given, while the log mark is stored in either case.
QKErrorItemPtr QKErrorController::Instance::addErrorWithTitle(const QString& title, const QString& message,
                                                             const QString& details, const QImage& icon, bool log)
{
    QKErrorItemPtr error = QKErrorItem::make({{kLog, log}});
    if (!title.isNull())
        error->values.insert(kTitle, title);
    if (!message.isNull())
        error->values.insert(kMessage, message);
    if (!details.isNull())
        error->values.insert(kDetails, details);
    if (!icon.isNull())
        error->values.insert(kIcon, icon);
    insertNewest(error);
    if (log) {
        if (!title.isNull())
            QKLog(QStringLiteral("%@"), title);
        if (!message.isNull())
            QKLog(QStringLiteral("%@"), message);
        logDetails(details);
    }
    return error;
}

// An unknown or null name clears the master error; it does not bring back the default one.
void QKErrorController::Instance::setMasterError(const QString& name)
{
    const std::optional<QVariantMap> entry = errorNamed(name);
    std::lock_guard lock(m_mutex);
    m_masterError = entry;
}

std::optional<QVariantMap> QKErrorController::Instance::masterError() const
{
    std::lock_guard lock(m_mutex);
    return m_masterError;
}

// The lock is held across both steps, so no other thread sees the list empty in between. Both
// calls lock again, which works because m_mutex is recursive. Scopes still open are closed along
// with the old errors.
void QKErrorController::Instance::setErrors(const QList<QKErrorItemPtr>& items)
{
    std::lock_guard lock(m_mutex);
    removeAllErrors();
    addErrors(items);
}

QList<QKErrorItemPtr> QKErrorController::Instance::errors() const
{
    std::lock_guard lock(m_mutex);
    QList<QKErrorItemPtr> copy;
    copy.reserve(m_errors.size());
    // Copying under the lock gives the caller a consistent picture; changes made to the copies do
    // not reach the controller.
    for (const QKErrorItemPtr& item : m_errors)
        copy.append(item->deepCopy());
    return copy;
}

void QKErrorController::Instance::removeAllErrors()
{
    std::lock_guard lock(m_mutex);
    m_errors.clear();
    // The stack must be emptied together with the tree; otherwise new errors would go into scopes
    // that are no longer part of the report.
    m_errorScopes.clear();
}

QList<QKErrorItemPtr> QKErrorController::Instance::actualErrors(const QKErrorItemPtr& item) const
{
    std::lock_guard lock(m_mutex);
    QList<QKErrorItemPtr> found;
    if (item) {
        collectActualErrors(item, found);
    } else {
        for (const QKErrorItemPtr& top : m_errors)
            collectActualErrors(top, found);
    }
    return found;
}

// Scopes alone do not count, so an action that only opened and closed scopes reports no errors.
bool QKErrorController::Instance::hasActualErrors() const { return !actualErrors().isEmpty(); }

bool QKErrorController::Instance::containsErrorNamed(const QString& name) const
{
    const QList<QKErrorItemPtr> found = actualErrors();
    return std::any_of(found.begin(), found.end(), [&name](const QKErrorItemPtr& e) {
        // The check for the key matters for an empty name: an error without a name yields a null
        // string, which Qt treats as equal to an empty one.
        return e->values.contains(kName) && e->name() == name;
    });
}

void QKErrorController::Instance::displayErrorsForParentWindow(QObject* parentWindow)
{
    // On the main thread the report is shown before this returns; from any other thread the
    // request is queued and the caller goes on at once.
    displayErrorsForParentWindow(parentWindow, isMainThread());
}

void QKErrorController::Instance::displayErrorsForParentWindow(QObject* parentWindow, bool waitUntilDone)
{
    // Keeps the controller alive until a queued call has run, even if its thread ends first. It
    // requires a controller owned by a shared_ptr, as the ones made in this class are.
    const std::shared_ptr<Instance> self = shared_from_this();
    // Becomes null if the window is destroyed while the call is still queued, so the presenter
    // gets a null parent instead of a dangling one.
    const QPointer<QObject> parent(parentWindow);
    auto show = [self, parent] { self->_displayErrorsForParentWindow(parent.data()); };
    QCoreApplication* app = QCoreApplication::instance();
    // Waiting on the main thread must be a direct call: a blocking queued call to one's own thread
    // would deadlock. Without an application there is no event loop to post to, so the call is
    // made here too.
    if (!app || (waitUntilDone && isMainThread())) {
        show();
        return;
    }
    QMetaObject::invokeMethod(app, show, waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void QKErrorController::Instance::_displayErrorsForParentWindow(QObject* parentWindow)
{
    // Rests on the presenter registering its window with setErrorWindow(); this method does not
    // record one itself.
    if (errorWindow())
        return;
    // Copied out so that the presenter runs with no lock held and can call back into the class,
    // for instance defaultMasterError(), which locks g_classMutex.
    Presenter presenter;
    {
        std::lock_guard lock(g_classMutex);
        presenter = g_presenter;
    }
    if (presenter)
        presenter(*this, parentWindow);
}

QObject* QKErrorController::Instance::errorWindow() const
{
    std::lock_guard lock(m_mutex);
    // The guarded pointer turns null when the window is destroyed, so a later display request goes
    // through even if nobody called setErrorWindow(nullptr).
    return m_errorWindow.data();
}

void QKErrorController::Instance::setErrorWindow(QObject* window)
{
    std::lock_guard lock(m_mutex);
    m_errorWindow = window;
}
