#pragma once
// The platform's file coordinator, as far as file presenters go: a registered presenter is told when
// its item is renamed or moved within the folder that holds it, or into another folder that holds a
// presented item (inotify on those folders). A move to an unwatched folder, changes of contents,
// subitems and file versions have no counterpart here.
//
// Calls to a presenter run on its operation queue, one at a time; the coordinator's own thread runs
// only while some presenter is registered.
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class Error;
class SerialQueue;

class FilePresenter {
public:
    virtual ~FilePresenter() = default;
    // The path of the presented item; called from the coordinator's thread too.
    virtual QString presentedItemURL() const = 0;
    // Where the coordinator calls the presenter; never null while it is registered.
    virtual std::shared_ptr<SerialQueue> presentedItemOperationQueue() const = 0;

    virtual void presentedItemDidMoveToURL(const QString& /*newURL*/) {}
    // Asked before a subitem of a presented folder is deleted; the handler must be called (null: go on).
    virtual void accommodatePresentedSubitemDeletionAtURL(const QString& /*url*/,
                                                          const std::function<void(const Error*)>& completionHandler)
    {
        completionHandler(nullptr);
    }
};

class FileCoordinator {
public:
    // The presenter must stay alive until removeFilePresenter has returned and its queue has run the
    // calls already handed to it.
    static void addFilePresenter(FilePresenter* presenter);
    // After it returns no new call to the presenter is made.
    static void removeFilePresenter(FilePresenter* presenter);
    static QList<FilePresenter*> filePresenters();
};

} // namespace platform
