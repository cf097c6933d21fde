#include "controls/TAVONSNibAdditions.h"

#include <QHash>
#include <QPointer>

namespace {

struct Entry {
    QList<QPointer<QObject>> objects;
    QMetaObject::Connection ownerDestroyed;
};

// Keyed by the owner's address written as an unsigned decimal number.
QHash<QString, Entry>& table()
{
    static QHash<QString, Entry> kept;
    return kept;
}

QString keyFor(const QObject* owner) { return QString::number(quintptr(owner)); }

void destroyUnheld(const QList<QPointer<QObject>>& objects)
{
    for (const QPointer<QObject>& object : objects)
        if (object && !object->parent())
            delete object.data();
}

} // namespace

TAVONSNib::TAVONSNib(const QString& name, Instantiator instantiator)
    : m_name(name), m_instantiator(std::move(instantiator))
{
}

bool TAVONSNib::instantiateNibWithOwner(QObject* owner, bool rememberTopLevelObjects)
{
    if (rememberTopLevelObjects) {
        QList<QObject*> objects;
        return instantiateNibWithOwner(owner, &objects, true);
    }
    QList<QObject*> objects;
    if (!instantiateNibWithOwner(owner, &objects, false))
        return false;
    // Nobody asked for the objects: tie those that nothing holds to the owner's life, so they neither
    // leak nor die while the owner may still use them.
    QList<QPointer<QObject>> guarded(objects.cbegin(), objects.cend());
    if (owner)
        QObject::connect(owner, &QObject::destroyed, [guarded] { destroyUnheld(guarded); });
    return true;
}

bool TAVONSNib::instantiateNibWithOwner(QObject* owner, QList<QObject*>* topLevelObjects, bool rememberTopLevelObjects)
{
    if (topLevelObjects)
        topLevelObjects->clear();
    QList<QObject*> objects;
    if (!m_instantiator || !m_instantiator(owner, objects)) {
        destroyUnheld(QList<QPointer<QObject>>(objects.cbegin(), objects.cend()));
        return false;
    }
    if (topLevelObjects)
        *topLevelObjects = objects;
    if (topLevelObjects && rememberTopLevelObjects)
        TAVONSNib::rememberTopLevelObjects(objects, owner);
    return true;
}

void TAVONSNib::forgetTopLevelObjectsForOwner(const QObject* owner)
{
    const auto it = table().find(keyFor(owner));
    if (it == table().end())
        return;
    const Entry entry = it.value();
    table().erase(it);
    QObject::disconnect(entry.ownerDestroyed);
    destroyUnheld(entry.objects);
}

void TAVONSNib::rememberTopLevelObjects(const QList<QObject*>& objects, QObject* owner)
{
    forgetTopLevelObjectsForOwner(owner);
    Entry entry;
    entry.objects = QList<QPointer<QObject>>(objects.cbegin(), objects.cend());
    // An owner that goes away without forgetting must not leave its entry to a later object that
    // happens to get the same address.
    if (owner)
        entry.ownerDestroyed = QObject::connect(owner, &QObject::destroyed, [key = keyFor(owner)] {
            const auto it = table().find(key);
            if (it == table().end())
                return;
            const Entry gone = it.value();
            table().erase(it);
            destroyUnheld(gone.objects);
        });
    table().insert(keyFor(owner), entry);
}

QList<QObject*> TAVONSNib::rememberedTopLevelObjects(const QObject* owner)
{
    QList<QObject*> alive;
    const auto it = table().constFind(keyFor(owner));
    if (it != table().constEnd())
        for (const QPointer<QObject>& object : it->objects)
            if (object)
                alive.append(object.data());
    return alive;
}
