// The hidden regression run: with the user default "T" on, Build builds the open book once per entry of
// a test set, each into a folder of its own, and logs how long each build took.
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookFolders.h"

#include "audiobook/LYRAudioBook.h"
#include "foundation/QKLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKConfirmPathAccessPanel.h"
#include "views/TAVOWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The old-style text form of a dictionary, as the log shows an entry.
QString entryDescription(const QVariantMap& entry)
{
    QString text = QStringLiteral("{\n");
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        const QVariant& value = it.value();
        const QString shown = value.typeId() == QMetaType::Bool ? QString::number(value.toBool() ? 1 : 0) : value.toString();
        text += QStringLiteral("    %1 = %2;\n").arg(it.key(), shown);
    }
    return text + u'}';
}

// An entry's name becomes a folder that is emptied before its build: only a plain name, never one that
// reaches outside the chosen folder.
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") && !name.contains(u'/')
           && !name.contains(QChar(0));
}

void applyEntry(LYRAudioBook& book, const QVariantMap& entry, const QString& name)
{
    book.setTitle(name);
    book.setAudioDataRate(entry.value(QStringLiteral("audioDataRate")).toInt());
    book.setAudioChannels(entry.value(QStringLiteral("audioChannels")).toInt());
    book.setAudioSampleRate(entry.value(QStringLiteral("audioSampleRate")).toInt());
    book.setAudioPassthrough(entry.value(QStringLiteral("audioPassthrough")).toBool());
    book.setPartsStyle(entry.value(QStringLiteral("partsStyle")).toInt());
    book.setPartLength(entry.value(QStringLiteral("partLength")).toDouble());
}

// Puts a user default back as it was, removing it again when it was absent.
class KeptDefault {
public:
    explicit KeptDefault(const QString& key)
        : m_key(key), m_stored(platform::UserDefaults::standard().hasStoredValue(key)),
          m_value(platform::UserDefaults::standard().objectForKey(key))
    {
    }
    ~KeptDefault()
    {
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        if (m_stored)
            defaults.setObject(m_key, m_value);
        else
            defaults.removeObject(m_key);
    }
    KeptDefault(const KeptDefault&) = delete;
    KeptDefault& operator=(const KeptDefault&) = delete;

private:
    QString m_key;
    bool m_stored;
    QVariant m_value;
};

// The folder the tests' builds go into, asked of the user; empty when none was chosen.
QString chosenOutputFolder(QWidget* parent)
{
    QFileDialog panel(parent);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle(LYRAudioBookController::tr("Choose an Output Location"));
    panel.setLabelText(QFileDialog::Accept, LYRAudioBookController::tr("Choose"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().constFirst();
}

// A test's folder, made anew: what was there goes, a link itself and not what it leads to.
void makeEmptyFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
    else if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        QFile::remove(folder);
    QDir().mkpath(folder);
}

} // namespace

QString LYRAudioBookController::regressionReport(const QList<std::pair<QString, double>>& results)
{
    QString report = QStringLiteral("Results\n");
    for (const auto& [name, seconds] : results)
        report += QStringLiteral("%1\t%2\n").arg(name, QString::number(seconds, 'f', 1));
    return report;
}

void LYRAudioBookController::window_Process_Test()
{
    if (!m_audioBook || isRunning())
        return;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QString testsFile = defaults.stringForKey(QStringLiteral("testsFile"));
    if (testsFile.isEmpty())
        testsFile = platform::Bundle::main().pathForResource(QStringLiteral("Tests"), QStringLiteral("plist"));
    QString setName = defaults.stringForKey(QStringLiteral("tests"));
    if (setName.isEmpty())
        setName = QStringLiteral("regression");

    if (!QFileInfo(testsFile).isReadable() && !QKConfirmSandboxAccessToPath(testsFile))
        return;
    QKLog(QStringLiteral("Building \"%@\" tests in %@"), setName, testsFile);
    const QVariantMap tests = platform::PropertyList::readFile(testsFile).toMap();

    const QString outputFolder = chosenOutputFolder(m_window);
    if (outputFolder.isEmpty())
        return;

    const LYROutputFamily family = m_folders->constructSaveToFamily();
    const QString& modeKey = family.saveToLocation;
    const QString& pathKey = family.saveToLocationPath;
    QList<std::pair<QString, double>> results;
    {
        const KeptDefault keptMode(modeKey);
        const KeptDefault keptPath(pathKey);
        defaults.setInteger(modeKey, -20);
        for (const QVariant& value : tests.value(setName).toList()) {
            const QVariantMap entry = value.toMap();
            QKLog(QStringLiteral("%@"), entryDescription(entry));
            const QString name = entry.value(QStringLiteral("name")).toString();
            if (!isPlainFolderName(name)) {
                QKLog(QStringLiteral("Skipped a test whose name is not a folder name: \"%@\""), name);
                continue;
            }
            const QString folder = QDir(outputFolder).filePath(name);
            makeEmptyFolder(folder);
            defaults.setObject(pathKey, folder);
            // The book may have gone while a build's questions were up.
            if (!m_audioBook)
                break;
            applyEntry(*m_audioBook, entry, name);
            QElapsedTimer clock;
            clock.start();
            window_Process();
            results.append({name, double(clock.nsecsElapsed()) / 1e9});
        }
    }
    QKLog(QStringLiteral("%@"), regressionReport(results));
}
