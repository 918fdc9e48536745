#pragma once
// Runs a test in one locale, as the program runs for a user of that locale:
// sets Qt's default locale and the C library's (the program's Qt application
// object sets the C library's from the environment), reads the locale caches
// afresh, and puts everything back when it goes out of scope.
//
// A locale the C library lacks fails the test: a run in it would not be real.
// tools/deps makes the ones the tests use.
#include "LocaleFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

class InLocale
{
public:
    // name: "de_DE" and the like, or "C".
    explicit InLocale(const char* name) : m_OldC(std::setlocale(LC_ALL, nullptr))
    {
        const std::string cName = std::string(name) == "C" ? "C" : std::string(name) + ".UTF-8";
        if (!std::setlocale(LC_ALL, cName.c_str()))
            ADD_FAILURE() << "The C library has no locale " << cName << "; tools/deps makes it.";
        QLocale::setDefault(QLocale(name));
        ResetLocaleCaches();
    }
    ~InLocale()
    {
        std::setlocale(LC_ALL, m_OldC.c_str());
        QLocale::setDefault(m_Old);
        ResetLocaleCaches();
    }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

private:
    QLocale m_Old;
    std::string m_OldC;
};
