#pragma once
// The error window replaced by a recorder: every error it would show is kept as (name, details), the
// errors of nested scopes included, and the controller is cleared as the window would leave it.
#include "foundation/QKErrorController.h"

#include <QList>
#include <QString>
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

inline void uninstall() { QKErrorController::setErrorWindowPresenter({}); }

} // namespace ErrorWindowRecorder
