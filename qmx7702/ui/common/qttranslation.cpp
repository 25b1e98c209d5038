/*
 * Sets up Qt's own texts and the number separators for a language code, as two independent steps.
 */
#include "ui/common/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "core/base/formatsettings.h"

std::unique_ptr<QTranslator> InstallQtTranslation(const std::string& languageCode) {
    if (languageCode.empty())
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    // The code "de" loads "qtbase_de". On failure the translator is freed on return.
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(languageCode),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

void UseLanguageNumbers(const std::string& languageCode) {
    const QLocale locale(languageCode.empty() ? QStringLiteral("en") : QString::fromStdString(languageCode));
    // Kept as UTF-8 strings because a separator can take several bytes. With "de", 1234.5 reads
    // 1.234,5.
    DisplayNumbers.DecimalSeparator = QString(locale.decimalPoint()).toStdString();
    DisplayNumbers.GroupSeparator = QString(locale.groupSeparator()).toStdString();
}
