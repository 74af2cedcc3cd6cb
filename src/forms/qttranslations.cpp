// Qt's own texts in Portuguese; see qttranslations.h.
#include "forms/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace r13::forms {

namespace {

QPointer<QTranslator> &installed()
{
    static QPointer<QTranslator> translator;
    return translator;
}

// Whether some translator already turns Qt's texts into another language: the buttons of every
// dialog box come from this context.
bool qtTextsTranslated()
{
    for (const char *text : {"Cancel", "&Yes", "Save"}) {
        if (QCoreApplication::translate("QPlatformTheme", text) != QLatin1String(text))
            return true;
    }
    return false;
}

} // namespace

QLocale moduleLocale()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

void installQtTranslations()
{
    if (!QCoreApplication::instance() || installed() || qtTextsTranslated())
        return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    translator->setObjectName(QStringLiteral("r13QtTranslations"));
    if (!translator->load(moduleLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without Qt's translations installed the windows still work, in Qt's English.
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
}

void removeQtTranslations()
{
    if (QTranslator *translator = installed()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace r13::forms
