#pragma once
// The process's locale set as a user's environment sets it at start, for the life of the object: the C
// library's (every category, as the toolkit's start-up does with setlocale) and the toolkit's default.
// A locale the machine has not generated is not set: `isSet()` then answers false.
#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : m_qtLocale(QLocale())
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current ? current : "C";
        m_set = std::setlocale(LC_ALL, name) != nullptr;
        if (m_set)
            QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0)));
    }
    ~ProcessLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        QLocale::setDefault(m_qtLocale);
    }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

    bool isSet() const { return m_set; }

private:
    std::string m_previous;
    QLocale m_qtLocale;
    bool m_set = false;
};

// The locales whose numbers are written with a decimal comma, that the tests run under.
inline const char* const kDecimalCommaLocales[] = {"de_DE.UTF-8", "tr_TR.UTF-8"};

// "de_DE" for "de_DE.UTF-8": the name of a test case of one of those locales.
inline std::string localeCaseName(const testing::TestParamInfo<const char*>& p)
{
    return std::string(p.param).substr(0, 5);
}

// A test that runs with the process under its parameter's locale from SetUp to TearDown.
class UnderDecimalCommaLocale : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        m_locale.emplace(GetParam());
        if (!m_locale->isSet())
            GTEST_SKIP() << GetParam() << " is not generated on this machine (scripts/setup generates it)";
    }
    void TearDown() override { m_locale.reset(); }
    // Back to the locale the process had, and again under the parameter's.
    void leaveLocale() { m_locale.reset(); }
    void enterLocale() { m_locale.emplace(GetParam()); }

private:
    std::optional<ProcessLocale> m_locale;
};

#define LYRWELL_UNDER_DECIMAL_COMMA_LOCALES(fixture)                                                                  \
    INSTANTIATE_TEST_SUITE_P(DecimalComma, fixture, testing::ValuesIn(kDecimalCommaLocales), localeCaseName)
