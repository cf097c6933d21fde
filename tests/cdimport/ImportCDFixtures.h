#pragma once
// A project window over a four-chapter book, the CD import's drives replaced by a scripted fake drive
// service (BIN/CUE images that libcdio reads as discs), the error window replaced by a recorder, and a
// script that acts from inside the import window's modal loops.
#include "projectwindow/ProjectWindowFixtures.h"

#include "platform/apps/AudioCDDrives.h"
#include "projectwindow/TAVOImportCDController.h"
#include "support/AudioCDImage.h"
#include "support/ErrorWindowRecorder.h"
#include "support/FakeDesktop.h"
#include "support/Ffprobe.h"
#include "ui_ImportCD.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Drives named by the test ("A", "B"); each holds at most one disc, written as the image <drive>.cue.
// Inserting a disc opens and closes the tray first, so that the drive service sees the old disc leave.
class FakeDriveService {
public:
    explicit FakeDriveService(const QString& folder) : m_folder(folder) {}

    QStringList drivesWithDiscs()
    {
        QStringList list;
        for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
            if (!it.value())
                continue;
            if (m_trayCycle.remove(it.key()) > 0)
                continue;
            list.append(cuePath(it.key()));
        }
        return list;
    }
    QString cuePath(const QString& drive) const { return m_folder + QLatin1Char('/') + drive + QStringLiteral(".cue"); }
    AudioCDImage insert(const QString& drive, const QList<AudioCDImageTrack>& tracks, const QString& title = {})
    {
        m_trayCycle.insert(drive);
        m_loaded[drive] = true;
        return AudioCDImage::write(m_folder, drive, tracks, title);
    }
    void remove(const QString& drive) { m_loaded[drive] = false; }

private:
    QString m_folder;
    QMap<QString, bool> m_loaded;
    QSet<QString> m_trayCycle;
};

class ImportCDTest : public ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        auto& defaults = platform::UserDefaults::standard();
        for (const char* key : {"importingAudioDataRate", "importingAudioChannels", "importingAudioSampleRate",
                                "importingAudioPreset", "importingAudioEncoder", "importCDImportAs", "selectCDViewHeight",
                                "autosaveAfterImporting"})
            defaults.removeObject(QString::fromLatin1(key));
        defaults.setBool(QStringLiteral("autosaveAfterImporting"), false);
        shownErrors.clear();
        ErrorWindowRecorder::install(shownErrors);
        TAVOImportCDController::setAudioCDDrives(&drives, 10);
        TAVOImportCDController::setCustomQualitySheet({});
        openWindow();
        cd = TAVOImportCDController::sharedImportCDController();
        ASSERT_TRUE(cd);
        cd->setPauses({30, 0});
        cdUi = cd->ui();
    }
    void TearDown() override
    {
        script.stop();
        if (cd) {
            QObject::disconnect(cd, &TAVOImportCDController::importProgressed, nullptr, nullptr);
            cd->setPauses({});
        }
        TAVOImportCDController::setAudioCDDrives(nullptr, 2000);
        ErrorWindowRecorder::uninstall();
        ProjectWindowTest::TearDown();
    }

    QStringList errorNames() const
    {
        QStringList names;
        for (const auto& e : shownErrors)
            names.append(e.first);
        return names;
    }

    // Steps run in order from inside the modal loops: each waits until its condition holds, then acts.
    // A script that does not finish in time aborts the run, so that a fault fails instead of hanging.
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    class Script {
    public:
        void start(QList<Step> steps, TAVOImportCDController* cd)
        {
            m_steps = std::move(steps);
            m_cd = cd;
            m_clock.start();
            m_timer.setInterval(5);
            QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
            QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
            m_timer.start();
        }
        void stop() { m_timer.stop(); }
        bool finished() const { return m_steps.isEmpty(); }
        QString pending() const { return m_steps.isEmpty() ? QString() : m_steps.first().what; }

    private:
        void tick()
        {
            if (m_busy)
                return;
            m_busy = true;
            if (!m_steps.isEmpty() && m_steps.first().ready()) {
                const Step step = m_steps.takeFirst();
                step.act();
            } else if (m_clock.hasExpired(60000)) {
                m_timer.stop();
                m_cd->abort();
            }
            m_busy = false;
        }
        QList<Step> m_steps;
        TAVOImportCDController* m_cd = nullptr;
        QElapsedTimer m_clock;
        QTimer m_timer;
        bool m_busy = false;
    };

    // Runs the import window over the project window with the steps and answers the run's result.
    quint64 runImport(QList<Step> steps)
    {
        script.start(std::move(steps), cd);
        TAVOImportCDController::sharedSetController(controller);
        const quint64 result = TAVOImportCDController::sharedRunForWindow(window);
        TAVOImportCDController::sharedSetController(nullptr);
        script.stop();
        EXPECT_TRUE(script.finished()) << "step not reached: " << qPrintable(script.pending());
        return result;
    }
    // The same through the project window's Import CD command.
    void runImportCommand(QList<Step> steps);

    // Conditions and actions.
    std::function<bool()> paneIs(QWidget* pane) const
    {
        return [this, pane] { return cd->shownPane() == pane && cd->mainWindow()->isVisible(); };
    }
    std::function<bool()> selectionShowsDiscs(int count) const
    {
        return [this, count] {
            return cd->shownPane() == cd->selectCD_View() && cd->mainWindow()->isVisible() &&
                cdUi->selectCD_CDs_Table->model()->rowCount() == count;
        };
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QString filesFolder() const { return m_package + QStringLiteral("/Files"); }
    QStringList chapterNames() const
    {
        QStringList names;
        for (const auto& chapter : project->audioBook()->chapters())
            names.append(chapter->name());
        return names;
    }

    QTemporaryDir images;
    QTemporaryDir volumes;
    FakeDriveService fake{images.path()};
    platform::AudioCDDrives drives{[this] { return fake.drivesWithDiscs(); }, volumes.path()};
    TAVOImportCDController* cd = nullptr;
    Ui::ImportCD* cdUi = nullptr;
    Script script;
    ErrorWindowRecorder::Shown shownErrors;
    FakeDesktop desktop;
    // The titles of the user notifications delivered.
    QStringList notifications() const
    {
        QStringList titles;
        for (const platform::UserNotification& n : desktop.notifications)
            titles.append(n.title);
        return titles;
    }
};
