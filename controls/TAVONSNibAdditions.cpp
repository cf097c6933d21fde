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

// Destroys those of the objects that nothing holds (no parent), except the ones still to be kept.
void destroyUnheld(const QList<QPointer<QObject>>& objects, const QList<QObject*>& keep = {})
{
    for (const QPointer<QObject>& object : objects)
        if (object && !object->parent() && !keep.contains(object.data()))
            delete object.data();
}

// Drops the owner's entry from the table and releases its objects, but those in `keep`.
void dropEntry(const QString& key, const QList<QObject*>& keep = {})
{
    const auto it = table().find(key);
    if (it == table().end())
        return;
    const Entry entry = it.value();
    table().erase(it);
    QObject::disconnect(entry.ownerDestroyed);
    destroyUnheld(entry.objects, keep);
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
    return instantiateNibWithOwner(owner, nullptr, false);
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
    if (!topLevelObjects) {
        // Nobody asked for the objects: tie those that nothing holds to the owner's life, so they
        // neither leak nor die while the owner may still use them.
        QList<QPointer<QObject>> guarded(objects.cbegin(), objects.cend());
        if (owner)
            QObject::connect(owner, &QObject::destroyed, [guarded] { destroyUnheld(guarded); });
        return true;
    }
    *topLevelObjects = objects;
    if (rememberTopLevelObjects)
        TAVONSNib::rememberTopLevelObjects(objects, owner);
    return true;
}

void TAVONSNib::forgetTopLevelObjectsForOwner(const QObject* owner) { dropEntry(keyFor(owner)); }

void TAVONSNib::rememberTopLevelObjects(const QList<QObject*>& objects, QObject* owner)
{
    // The earlier entry's objects go, but not those that the new entry keeps again.
    dropEntry(keyFor(owner), objects);
    Entry entry;
    entry.objects = QList<QPointer<QObject>>(objects.cbegin(), objects.cend());
    // An owner that goes away without forgetting must not leave its entry to a later object that
    // happens to get the same address.
    if (owner)
        entry.ownerDestroyed = QObject::connect(owner, &QObject::destroyed, [key = keyFor(owner)] { dropEntry(key); });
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
