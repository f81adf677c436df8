#include "mainwindow.h"

#include <QApplication>
#include <QIcon>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The translation is looked up in the working directory, whatever the system's language;
    // without it the source texts show, with the English plural forms compiled into the program.
    QTranslator translator;
    if (!translator.load(QStringLiteral("cvreport_tr")))
        (void)translator.load(QStringLiteral(":/i18n/cvreport_en.qm"));
    QApplication::installTranslator(&translator);
#ifndef Q_OS_WIN
    // Windows takes the program file's own icon; elsewhere the window gets the same picture.
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/cvreport-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
#endif

    MainWindow window;
    window.show();
    return QApplication::exec();
}
