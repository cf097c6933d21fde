/*
 * Calls a QObject's operations by name through Qt's meta-object system, and builds interface
 * objects from a process-wide table of loader functions. Both typed entry points share one
 * template that picks a method by name, return type and parameter count. A loader has to be
 * registered under a name before objects can be made from it, and the table is touched only under
 * its mutex.
 */
#include "foundation/QKNSObjectAdditions.h"

#include <QHash>
#include <QMetaMethod>
#include <QMutex>

namespace QKNSObjectAdditions {

namespace {

template <typename Result>
Result invoke(QObject* receiver, const char* selector, QObject* object, const char* resultType)
{
    Result result {};
    if (!receiver || !selector)
        return result;
    const QMetaObject* meta = receiver->metaObject();
    const QByteArray name(selector);
    // Walks down from the highest index, where Qt puts the most derived class's methods, so an
    // override or redeclaration is found before the base class's one.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name || method.parameterCount() > 1 || qstrcmp(method.typeName(), resultType) != 0)
            continue;
        const QGenericReturnArgument ret(resultType, &result);
        if (method.parameterCount() == 0) {
            method.invoke(receiver, Qt::DirectConnection, ret);
            return result;
        }
        if (!QByteArray(method.parameterTypes().first()).endsWith('*'))
            continue;
        // Without an object the argument stays unset, which for a pointer is null.
        QObject* argument = object;
        method.invoke(receiver, Qt::DirectConnection, ret,
                      QGenericArgument(method.parameterTypes().first().constData(), &argument));
        return result;
    }
    return result;
}

QMutex g_nibMutex;
QHash<QString, NibLoader>& nibs()
{
    static QHash<QString, NibLoader> table;
    return table;
}

} // namespace

bool invokeSelectorReturningBOOL(QObject* receiver, const char* selector, QObject* withObject)
{
    return invoke<bool>(receiver, selector, withObject, "bool");
}

qint32 invokeSelectorReturningInt(QObject* receiver, const char* selector, QObject* withObject)
{
    return invoke<int>(receiver, selector, withObject, "int");
}

void registerNib(const QString& name, NibLoader loader)
{
    QMutexLocker lock(&g_nibMutex);
    // Registering a name again replaces its earlier loader.
    nibs().insert(name, std::move(loader));
}

QObject* instantiateFromNibNamed(const QMetaObject& type, const QString& name)
{
    NibLoader loader;
    {
        // The loader is copied out and runs after the lock is released, since one that called
        // registerNib itself would deadlock on this non-recursive mutex.
        QMutexLocker lock(&g_nibMutex);
        loader = nibs().value(name);
    }
    if (!loader)
        return nullptr;
    QObject* found = nullptr;
    for (QObject* object : loader()) {
        if (!found && object && object->metaObject()->inherits(&type))
            found = object;
        else if (object && !object->parent())
            delete object;
    }
    return found;
}

} // namespace QKNSObjectAdditions
