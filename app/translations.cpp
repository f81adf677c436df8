#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

Translations::~Translations()
{
    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&qt);
    QCoreApplication::removeTranslator(&english);
}

void Translations::load(const QString &installedFolder)
{
    if (!program.load(QStringLiteral("cvreport_tr"))
        && !program.load(QLocale::system(), QStringLiteral("cvreport"), QStringLiteral("_"),
                         installedFolder)) {
        // Without a translation the source texts show, with the English plural forms compiled
        // into the program ("1 row", "2 rows").
        if (english.load(QStringLiteral(":/i18n/cvreport_en.qm")))
            QCoreApplication::installTranslator(&english);
        return;
    }
    // The file names its language; the working directory's file says nothing else about it.
    if (qt.load(QLocale(program.language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
    QCoreApplication::installTranslator(&program);
}

QString Translations::installedFolder()
{
    return QCoreApplication::applicationDirPath()
           + QStringLiteral("/../share/cvreport/translations");
}
