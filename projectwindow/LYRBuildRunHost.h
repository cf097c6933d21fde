#pragma once
// What a build asks of the window it runs for, and what it tells it. The project window is the one host;
// a test can be another, without a window. Main thread only.
#include <QString>

#include <memory>

class LYRAudioBook;
class LYRAudioBookProject;
class LYRBookDelivery;
class LYRBookFolders;
class QWidget;

class LYRBuildRunHost {
public:
    virtual ~LYRBuildRunHost() = default;

    // The book that is built; there is one for as long as the build runs.
    virtual std::shared_ptr<LYRAudioBook> buildBook() const = 0;
    // Its project (the log names it, the temporary folder is registered with it); null without one.
    virtual LYRAudioBookProject* buildDocument() const = 0;
    // The folder check, the output locations and the output-folder question.
    virtual LYRBookFolders& buildFolders() const = 0;
    // The hand-off of the finished parts.
    virtual LYRBookDelivery& buildDelivery() const = 0;
    // The window the build's questions and its report sit on; null while there is none (the build never
    // makes one).
    virtual QWidget* buildParentWindow() const = 0;
    // The project closed while a question was up: nothing is written for it.
    virtual bool buildProjectHasClosed() const = 0;

    // The book begins to write the parts of `title`: the progress shows and only its Cancel takes input.
    virtual void buildWritingBegins(const QString& title) = 0;
    // Once for every build that began, before its report: `afterWriting` when the book had begun to
    // write (the progress goes again).
    virtual void buildEnded(bool afterWriting) = 0;
    // Every part reached its place: the completion is told, after the report of a hand-off that failed.
    virtual void buildComplete() = 0;
};
