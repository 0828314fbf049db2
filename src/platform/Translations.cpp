#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace burrow {

namespace {

void install(QCoreApplication& app, const QString& name, const QString& folder)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), name, QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void installTranslations(QCoreApplication& app)
{
    // English is the source language; its own file gives the plural forms of counted texts and
    // answers in every language whose file lacks a text (the translator installed last is asked
    // first).
    auto* english = new QTranslator(&app);
    if (english->load(QStringLiteral("burrow_en"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(english);
    else
        delete english;
    // Built into the program (translations/*.ts).
    install(app, QStringLiteral("burrow"), QStringLiteral(":/i18n"));
    install(app, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString translated(const char* context, const char* text)
{
    static const std::unique_ptr<QTranslator> translator = [] {
        auto t = std::make_unique<QTranslator>();
        return t->load(QLocale(), QStringLiteral("burrow"), QStringLiteral("_"), QStringLiteral(":/i18n"))
                   ? std::move(t)
                   : nullptr;
    }();
    const QString found = translator ? translator->translate(context, text) : QString();
    return found.isEmpty() ? QString::fromUtf8(text) : found;
}

} // namespace burrow
