#pragma once
// The application object.
#include <QApplication>

class TAVOApplication : public QApplication {
    Q_OBJECT
public:
    TAVOApplication(int& argc, char** argv);

    // "Version:  <short version> (<bundle version>)".
    static QString diagnosticsStringForSupport();
    // Work done when the class loads, before the application object exists: the version line and
    // the seed of the C library's random numbers.
    static void load();
};
