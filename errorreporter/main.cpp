// The error reporter: started by the program when it cannot start, with four arguments: the message,
// the details, the path of an icon (may be empty) and a "mailto:" address for a report. Shows them in a
// window, or prints them to the standard error stream when there is no display.
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include <cstdio>

namespace {

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal")
        return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    while (args.size() < 4)
        args.append(QString());
    const QString& message = args[0];
    const QString& details = args[1];
    const QString& iconPath = args[2];
    const QUrl report(args[3]);

    if (!hasDisplay()) {
        std::fprintf(stderr, "%s\n%s\n", message.toLocal8Bit().constData(), details.toLocal8Bit().constData());
        if (report.isValid() && !report.isEmpty())
            std::fprintf(stderr, "Report: %s\n", args[3].toLocal8Bit().constData());
        return 0;
    }

    QApplication app(argc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message);
    box.setInformativeText(details);
    const QPixmap icon(iconPath);
    if (!iconPath.isEmpty() && !icon.isNull())
        box.setIconPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QPushButton* send = nullptr;
    if (report.scheme() == QLatin1String("mailto"))
        send = box.addButton(QStringLiteral("Send Report…"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    if (send && box.clickedButton() == send)
        QDesktopServices::openUrl(report);
    return 0;
}
