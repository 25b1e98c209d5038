/*
 * Fills a combo box with the installed languages and turns a chosen row back into a language code.
 * Rows and codes_ grow together, so the box must not be sorted or changed elsewhere.
 */
#include "ui/common/languagelist.h"

#include <QComboBox>
#include <cstddef>

#include "core/base/language.h"

void TLanguageList::Fill(QComboBox& comboBox, const TLanguage& language) {
    const std::vector<TLanguageFileEntry> files = language.LanguageFiles();
    if (files.empty())
        return;
    comboBox.clear();
    codes_.clear();
    int selected = -1;
    for (const TLanguageFileEntry& file : files) {
        comboBox.addItem(QString::fromStdString(file.DisplayName));
        codes_.push_back(file.Code);
        if (file.Current)
            selected = comboBox.count() - 1;
    }
    // The first item added selects itself; the list shows none unless this run's language is listed.
    comboBox.setCurrentIndex(selected);
}

bool TLanguageList::SaveLanguage(int index, std::string* reason) const {
    // Qt reports no selection as -1; it is refused before the cast would make it a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= codes_.size()) {
        if (reason)
            *reason = "no language of the list is selected";
        return false;
    }
    return TLanguage::SaveLanguage(codes_[static_cast<std::size_t>(index)], reason);
}
