/*
 * Lets a measurement set-up open whichever stage editor has been installed, replacing its stages
 * only when the editor returns a list.
 */
#include "core/document/stageeditor.h"

#include <utility>

#include "core/base/log.h"

namespace {
// Not owned here: the editor must stay alive while installed.
StageEditor* installed = nullptr;
}

void InstallStageEditor(StageEditor* editor) {
    installed = editor;
}

bool TMeasConfig::EditStages(std::int32_t column) {
    if (!installed) {
        LogError("No sweep stage editor is installed.");
        return false;
    }
    std::optional<std::vector<TSweepStage>> edited = installed->Edit(Stages, column);
    if (!edited)
        return false;
    Stages = std::move(*edited);
    return true;
}
