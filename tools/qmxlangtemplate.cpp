// Writes the English language file from the program's built-in texts:
//     qmxlangtemplate <file.lan>
// The output is committed as qmx7702/data/Languages/QMX7702_en.lan.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "core/base/language.h"
#include "ui/common/languagetemplate.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qmxlangtemplate <file.lan>\n";
        return 2;
    }
    const std::string output = argv[1];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);

    // Windows translate themselves when created: with empty folders no language file or stored
    // choice of this machine can replace the built-in texts.
    QTemporaryDir folders;
    if (!folders.isValid()) {
        std::cerr << "cannot create a temporary folder\n";
        return 1;
    }
    for (const char* variable : {"QMX7702_PROGRAM_DIR", "QMX7702_CONFIG_DIR"})
        setenv(variable, folders.path().toStdString().c_str(), 1);
    Lang = std::make_unique<TLanguage>();

    std::string reason;
    const bool written = WriteLanguageTemplate(output, "English", CreateTranslatedWindows(), &reason);
    Lang.reset();
    if (!written) {
        std::cerr << "cannot write " << output << ": " << reason << '\n';
        return 1;
    }
    return 0;
}
