#pragma once
// A MIME database of the test's own: which application opens a type, as the test says. While it lives
// it is the program's; its end gives the desktop's own back.
#include "platform/apps/DesktopServices.h"

#include <QHash>
#include <QStringList>

class StandInMimeApplications final : public platform::MimeApplications {
public:
    // Type → desktop entry identifier; a type not named has no application.
    explicit StandInMimeApplications(QHash<QString, QString> registered = {}) : applications(std::move(registered))
    {
        platform::DesktopServices::shared().mimeApplications = this;
    }
    ~StandInMimeApplications() override
    {
        platform::DesktopServices::shared().mimeApplications = &platform::MimeApplications::desktop();
    }
    StandInMimeApplications(const StandInMimeApplications&) = delete;
    StandInMimeApplications& operator=(const StandInMimeApplications&) = delete;

    QString defaultApplicationForType(const QString& mimeType) override
    {
        asked.append(mimeType);
        return applications.value(mimeType);
    }

    QHash<QString, QString> applications;
    QStringList asked;
};
