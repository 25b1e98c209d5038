/*
 * Checks that EditStages passes the current stages and the column to the installed StageEditor and
 * adopts the answer only if there is one. The scripted editor is active exactly as long as its
 * block, since it installs and removes itself.
 */
#include "core/document/stageeditor.h"

#include <gtest/gtest.h>

#include "core/document/tests/default_sweep_file.h"

namespace {

// Answers with the given stages, or cancels; remembers what it was asked.
class ScriptedStageEditor final : public StageEditor {
  public:
    explicit ScriptedStageEditor(std::optional<std::vector<TSweepStage>> answer)
        : answer_(std::move(answer)) {
        InstallStageEditor(this);
    }
    // Clears the slot whichever editor it holds, so two of these must not overlap. Left installed,
    // the pointer would dangle after the block.
    ~ScriptedStageEditor() override { InstallStageEditor(nullptr); }

    std::optional<std::vector<TSweepStage>> Edit(const std::vector<TSweepStage>& stages,
                                                 std::int32_t column) override {
        shown = stages;
        askedColumn = column;
        return answer_;
    }

    std::vector<TSweepStage> shown;
    // -1 means that no question has come yet.
    std::int32_t askedColumn = -1;

  private:
    std::optional<std::vector<TSweepStage>> answer_;
};

const std::vector<TSweepStage> twoStages{{10.0, 1000.0, 1, 100}, {1000.0, 2000000.0, 0, 200}};

}  // namespace

TEST_F(DefaultSweepFile, EditStagesTakesTheEditedStagesOnOkOnly) {
    TMeasConfig config;
    const std::vector<TSweepStage> before = config.Stages;
    {
        ScriptedStageEditor cancel(std::nullopt);
        EXPECT_FALSE(config.EditStages(2));
        EXPECT_EQ(cancel.shown, before);
        EXPECT_EQ(cancel.askedColumn, 2);
        EXPECT_EQ(config.Stages, before);
    }
    {
        ScriptedStageEditor ok(twoStages);
        EXPECT_TRUE(config.EditStages(4));
        EXPECT_EQ(config.Stages, twoStages);
    }
    // Without an editor the call acts like a cancel: false, stages kept.
    EXPECT_FALSE(config.EditStages(1)) << "no editor installed";
    EXPECT_EQ(config.Stages, twoStages);
}
