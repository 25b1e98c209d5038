// Whether the analysis document holds changes its file does not have, and the question before
// they would be lost.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/base/messages.h"
#include "core/base/userdialogs.h"

namespace {

// The bytes the document's file would hold, without the chart axes; nothing when they could not
// be written.
std::optional<std::string> contentOf(const TAnalysisData& document) {
    TAnalysisData content = document;
    content.ChartPara = {};
    std::string path = (std::filesystem::temp_directory_path() / "qmx-analysis-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return std::nullopt;
    close(fd);
    std::optional<std::string> bytes;
    if (content.SaveToFile(path)) {
        std::ifstream in(path, std::ios::binary);
        bytes = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

}  // namespace

void TAnalysisData::markSaved() {
    saved_.reset();  // a copy must not carry the one before it
    saved_ = std::make_shared<const TAnalysisData>(*this);
}

bool TAnalysisData::IsChanged() const {
    if (Curves.GetUsedCount() == 0)
        return false;
    if (!saved_)
        return true;
    // What cannot be compared counts as changed: asking once too often loses nothing.
    const std::optional<std::string> now = contentOf(*this);
    const std::optional<std::string> before = contentOf(*saved_);
    return !now || !before || *now != *before;
}

bool TAnalysisData::AskSaveChanges() {
    if (!IsChanged())
        return true;
    switch (Dialogs().AskYesNoCancel(TMessageKind::Warning, StrAnaChangedSave)) {
        case TAnswer::Yes:
            return Save();
        case TAnswer::No:
            return true;
        case TAnswer::Cancel:
            break;
    }
    return false;
}
