#pragma once
// An interface file (a Qt Designer form compiled into a Ui:: class) instantiated for an owner, with the
// option to keep its top-level objects alive in a class-wide table under that owner until the owner
// forgets them. Main thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <type_traits>

class TAVONSNib {
public:
    // Makes the file's objects for an owner and answers its top-level objects; false when it could not.
    using Instantiator = std::function<bool(QObject* owner, QList<QObject*>& topLevelObjects)>;

    TAVONSNib(const QString& name, Instantiator instantiator);

    // A form whose root is a new Root (QWidget, QDialog, ...) set up by Form::setupUi; `awake` connects
    // the owner's outlets from the filled Ui:: object. The root is the one top-level object.
    template <class Form, class Root = QWidget>
    static TAVONSNib withForm(const QString& name,
                              std::type_identity_t<std::function<void(QObject* owner, const Form& ui, Root* root)>> awake = {})
    {
        return TAVONSNib(name, [awake](QObject* owner, QList<QObject*>& topLevelObjects) {
            auto* root = new Root;
            Form ui;
            ui.setupUi(root);
            if (awake)
                awake(owner, ui, root);
            topLevelObjects = {root};
            return true;
        });
    }

    QString name() const { return m_name; }

    // Without remembering, top-level objects that nothing else holds live as long as the owner.
    bool instantiateNibWithOwner(QObject* owner, bool rememberTopLevelObjects);
    // With a place for the top-level objects the caller owns them, unless they are remembered; without
    // one nothing is remembered and the objects live as long as the owner.
    bool instantiateNibWithOwner(QObject* owner, QList<QObject*>* topLevelObjects, bool rememberTopLevelObjects);

    // Destroys the owner's remembered objects that nothing else holds (no parent); nothing when there is
    // no entry. An owner that is destroyed forgets its objects by itself.
    static void forgetTopLevelObjectsForOwner(const QObject* owner);
    // Keeps the objects under the owner, replacing an earlier entry and releasing those of its objects
    // that the new entry does not keep again.
    static void rememberTopLevelObjects(const QList<QObject*>& objects, QObject* owner);
    // The objects kept for the owner that still exist.
    static QList<QObject*> rememberedTopLevelObjects(const QObject* owner);

private:
    QString m_name;
    Instantiator m_instantiator;
};
