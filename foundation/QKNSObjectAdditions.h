#pragma once
// Additions to every object: calling an operation by its name, and making objects from interface files.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace QKNSObjectAdditions {

// Calls the receiver's invokable operation (slot or Q_INVOKABLE) of that name, which takes no argument
// or one object pointer, and answers its result; `object` is passed only when it is not null. False or 0
// when the receiver is null or has no such operation.
bool invokeSelectorReturningBOOL(QObject* receiver, const char* selector, QObject* withObject = nullptr);
qint32 invokeSelectorReturningInt(QObject* receiver, const char* selector, QObject* withObject = nullptr);

// Interface files are compiled into their classes; each one registers a function that makes its
// top-level objects, owned by the caller.
using NibLoader = std::function<QList<QObject*>()>;
void registerNib(const QString& name, NibLoader loader);
// The first top-level object of the interface file that is a T; the others are deleted. Null when
// there is no such file or object.
QObject* instantiateFromNibNamed(const QMetaObject& type, const QString& name);
template <typename T>
T* instantiateFromNibNamed(const QString& name)
{
    return static_cast<T*>(instantiateFromNibNamed(T::staticMetaObject, name));
}

} // namespace QKNSObjectAdditions
