/*
 * Builds the timed book and brings the project window to the state the inspector tests start from.
 * openChapters() opens the window on that book, goes to the Chapters page and then fills
 * `inspector` and `pane`, so tests call it before using either.
 */
#include "InspectorFixtures.h"

#include "projectwindow/LYRAudioBookController.h"

std::shared_ptr<LYRAudioBook> InspectorTest::makeTimedBook()
{
    static const QList<std::pair<QString, QList<std::pair<QString, double>>>> layout = {
        {QStringLiteral("Chapter 1"), {{QStringLiteral("c1f1"), 1.0}, {QStringLiteral("c1f2"), 2.0}}},
        {QStringLiteral("Chapter 2"), {{QStringLiteral("c2f1"), 1.0}, {QStringLiteral("c2f2"), 1.0}}},
        {QStringLiteral("Chapter 3"), {{QStringLiteral("c3f1"), 4.0}}},
        {QStringLiteral("Chapter 4"), {{QStringLiteral("c4f1"), 1.0}, {QStringLiteral("c4f2"), 1.0}}},
    };
    auto book = std::make_shared<LYRAudioBook>();
    book->setTitle(QStringLiteral("A Book"));
    double frequency = 300;
    for (const auto& [name, files] : layout) {
        QList<std::pair<QString, AudioFixtures::Tone>> tones;
        for (const auto& [file, seconds] : files) {
            AudioFixtures::Tone tone;
            tone.seconds = seconds;
            // Raised before use, so the seven files get 350, 400 and so on up to 650 Hz.
            tone.frequency = frequency += 50;
            tones.append({file, tone});
        }
        addToneChapter(*book, name, tones);
    }
    return book;
}

void InspectorTest::openChapters()
{
    openWindow(makeTimedBook());
    clickPage(LYRAudioBookController::ChaptersPage);
    // The button toggles, so clicking it with the pane already open would hide it.
    if (!controller->inspectorIsVisible())
        QTest::mouseClick(ui->window_Chapters_ShowHideAudioBookInspector, Qt::LeftButton);
    QCoreApplication::processEvents();
    inspector = ui->window_AudioBook_Inspector;
    pane = inspector->ui();
    ui->window_AudioBook_Outline->expandAll();
}
