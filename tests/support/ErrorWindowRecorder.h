#pragma once
// The error window replaced by a recorder: every error it would show is kept as (name, details), the
// errors of nested scopes included, and the controller is cleared as the window would leave it.
#include "foundation/QKErrorController.h"

#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace ErrorWindowRecorder {

using Shown = QList<std::pair<QString, QString>>;

inline void collect(const QKErrorItemPtr& item, Shown& into)
{
    const QString name = item->values.value(QStringLiteral("name")).toString();
    if (!name.isEmpty())
        into.append({name, item->values.value(QStringLiteral("details")).toString()});
    if (item->errors)
        for (const QKErrorItemPtr& child : *item->errors)
            collect(child, into);
}

// `into` must outlive the recording (until uninstall()).
inline void install(Shown& into)
{
    QKErrorController::setErrorWindowPresenter([&into](QKErrorController::Instance&, QObject*) {
        for (const QKErrorItemPtr& item : QKErrorController::errors())
            collect(item, into);
        QKErrorController::removeAllErrors();
    });
}

// The same for any record: `visit` sees every item the window would show, each scope before what it
// holds. What `visit` refers to must outlive the recording (until uninstall()).
inline void install(const std::function<void(const QKErrorItemPtr& item)>& visit)
{
    QKErrorController::setErrorWindowPresenter([visit](QKErrorController::Instance&, QObject*) {
        const std::function<void(const QKErrorItemPtr&)> walk = [&](const QKErrorItemPtr& item) {
            visit(item);
            for (const QKErrorItemPtr& child : item->errors.value_or(QList<QKErrorItemPtr>()))
                walk(child);
        };
        for (const QKErrorItemPtr& item : QKErrorController::errors())
            walk(item);
        QKErrorController::removeAllErrors();
    });
}

inline void uninstall() { QKErrorController::setErrorWindowPresenter({}); }

} // namespace ErrorWindowRecorder
