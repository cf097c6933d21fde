#pragma once
// A formatter between a number of seconds and a clock text such as 1:02:03, and back. Components: 0
// seconds, 1 minutes, 2 hours, 3 days, 4 weeks; the text shows the components from minimumComponent to
// maximumComponent, each lower one with two digits and the highest one not reduced by its modulus.
#include <QString>
#include <QVariant>

class QKTimeIntervalFormatter {
public:
    // Components 0 to 4.
    QKTimeIntervalFormatter();
    // The given components; intervals -4294967295 to 4294967295 seconds, separator ":", style 0.
    QKTimeIntervalFormatter(int minimumComponent, int maximumComponent);
    QKTimeIntervalFormatter(int minimumComponent, int maximumComponent, double minimumTimeInterval,
                            double maximumTimeInterval, const QString& componentSeparator, int componentStyle);

    void setMaximumComponent(int component) { m_maximumComponent = component; }
    int maximumComponent() const { return m_maximumComponent; }
    void setMinimumComponent(int component) { m_minimumComponent = component; }
    int minimumComponent() const { return m_minimumComponent; }
    void setShowsMilliseconds(bool shows) { m_showsMilliseconds = shows; }
    bool showsMilliseconds() const { return m_showsMilliseconds; }
    void setMaximumTimeInterval(double seconds) { m_maximumTimeInterval = seconds; }
    double maximumTimeInterval() const { return m_maximumTimeInterval; }
    void setMinimumTimeInterval(double seconds) { m_minimumTimeInterval = seconds; }
    double minimumTimeInterval() const { return m_minimumTimeInterval; }
    // A null string stores ":".
    void setComponentSeparator(const QString& separator);
    const QString& componentSeparator() const { return m_componentSeparator; }
    // 0 writes text; 1 is accepted and writes nothing; any other value stores 0.
    void setComponentStyle(int style);
    int componentStyle() const { return m_componentStyle; }

    // Parses a text into seconds (a double in *object, clamped to the interval range, truncated unless
    // milliseconds are shown). Answers true for a text and false for a null string, which gives the
    // range's value nearest to zero. The error text is never filled.
    bool getObjectValue(QVariant* object, const QString& string, QString* errorDescription = nullptr) const;
    // The text of a number of seconds; "0" for anything that is not a number.
    QString stringForObjectValue(const QVariant& object) const;

    // maximum - minimum component + 1, or 1 when the maximum is below the minimum.
    int componentCount() const;

private:
    double valueForComponentString(const QString& string, qint64 componentType) const;

    int m_minimumComponent = 0;
    int m_maximumComponent = 4;
    bool m_showsMilliseconds = false;
    double m_maximumTimeInterval = 4294967295.0;
    double m_minimumTimeInterval = -4294967295.0;
    QString m_componentSeparator = QStringLiteral(":");
    int m_componentStyle = 0;
};
