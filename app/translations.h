#pragma once

#include <QString>
#include <QTranslator>

// The program's texts in the user's language, and Qt's own texts (dialog buttons, shortcut
// names) in the same language. Installed on the application while the object lives.
class Translations
{
public:
    Translations() = default;
    ~Translations();
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

    // Looks for "cvreport_tr" in the working directory first, whatever the system's language;
    // without it, for the translation of the user's language in `installedFolder`. With either,
    // loads Qt's translation of that language too. Without any, the source texts show.
    void load(const QString &installedFolder);

    // Where the package puts the translations: share/cvreport/translations beside the
    // program's bin folder, so that any install prefix works.
    static QString installedFolder();

    // The files loaded; empty when there was none.
    QString programFile() const { return program.filePath(); }
    QString qtFile() const { return qt.filePath(); }

private:
    QTranslator program;
    QTranslator qt;
    QTranslator english;
};
