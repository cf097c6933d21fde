#pragma once
// The file panels that choose a project. A project is a package: a folder "<name>.lyrproj". In these
// panels a package shows as a document, with the application's icon and the kind "Lyrwell Project",
// and choosing it (double-click, Return, Open) opens it instead of entering the folder.
#include <QFileDialog>
#include <QFileIconProvider>
#include <QIcon>

class LYRProjectIconProvider : public QFileIconProvider {
public:
    LYRProjectIconProvider();
    // The file model asks from its own thread: the icon is made once, here, on the caller's thread.
    QIcon icon(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
    QString type(const QFileInfo& info) const override;

    static bool isProjectPackage(const QFileInfo& info);
    // What the kind column says of a package.
    static QString projectKind();

private:
    QIcon m_projectIcon;
};

// The Open panel: packages and the folders that lead to them.
class LYRProjectOpenPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit LYRProjectOpenPanel(const QString& startFolder, QWidget* parent = nullptr);
    // The chosen package, once the panel was accepted.
    QString chosenPackage() const { return m_chosen; }
    // Runs the panel; the chosen package, or empty when cancelled.
    static QString run(const QString& startFolder);

public slots:
    void accept() override;

private:
    void choose(const QString& package);
    void fitColumnsAndSideBar();

    LYRProjectIconProvider m_icons;
    QString m_chosen;
};

// The save panel of a new project says what will be made: the package "<name>.lyrproj" here.
void LYRExplainNewProjectPackage(QFileDialog* panel);
