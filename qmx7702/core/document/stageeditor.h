#pragma once
// The sweep stage editor as the core reaches it: the user interface installs its dialog, tests a
// scripted one. Used from the user-interface thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/document/measconfig.h"

class StageEditor {
  public:
    virtual ~StageEditor() = default;
    // The edited stages on OK, nothing on Cancel. column is the editor's grid column to select:
    // 1 start, 2 stop, 3 mode, 4 points.
    virtual std::optional<std::vector<TSweepStage>> Edit(const std::vector<TSweepStage>& stages,
                                                         std::int32_t column) = 0;
};

// The caller keeps the editor alive while it is installed; nullptr uninstalls it.
void InstallStageEditor(StageEditor* editor);
