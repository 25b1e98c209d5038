#pragma once
// The option window's list of installed languages and the code behind each entry. The code
// table grows with the list, so any number of language files can be listed and chosen.
#include <string>
#include <vector>

class QComboBox;
class TLanguage;

class TLanguageList {
  public:
    // Lists the language files by display name and selects the one this run uses. With no
    // language file installed the combo box is left as it is.
    void Fill(QComboBox& comboBox, const TLanguage& language);

    // Entry i of the list has code i.
    const std::vector<std::string>& Codes() const { return codes_; }

    // Stores the code of entry index for the next start. False, with nothing stored, for an
    // index outside the list (no entry selected) or when the settings cannot be written.
    bool SaveLanguage(int index, std::string* reason = nullptr) const;

  private:
    std::vector<std::string> codes_;
};
