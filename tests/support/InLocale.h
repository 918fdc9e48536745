#pragma once
// Runs a test in one locale: sets Qt's default locale and reads the locale
// caches afresh, and puts both back when it goes out of scope.
#include "LocaleFormat.h"

#include <QLocale>

class InLocale
{
public:
    explicit InLocale(const char* name)
    {
        QLocale::setDefault(QLocale(name));
        ResetLocaleCaches();
    }
    ~InLocale()
    {
        QLocale::setDefault(m_Old);
        ResetLocaleCaches();
    }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

private:
    QLocale m_Old;
};
