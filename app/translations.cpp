#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

Translations::~Translations()
{
    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&qt);
}

void Translations::load(const QString &installedFolder)
{
    if (!program.load(QStringLiteral("cvreport_tr"))
        && !program.load(QLocale::system(), QStringLiteral("cvreport"), QStringLiteral("_"),
                         installedFolder))
        return;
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
