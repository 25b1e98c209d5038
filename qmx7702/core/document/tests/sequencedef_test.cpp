/*
 * Exercises TSequenceDef as an ordered list of measurement set-ups that owns its items. New items
 * and grid rows take their stages and voltage from the default sweep file, so tests that check
 * those values write the file before creating items. Order and identity are followed through
 * labels kept in SourceConnected, which two helpers set and read back. Pointers to items stay
 * valid while other items are inserted or deleted, and copies share nothing with their source.
 */
#include "core/document/sequencedef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/document/tests/default_sweep_file.h"

namespace {

// Gives only the border between the stages, 1000; the start of the first and the stop of the last
// are left out on purpose.
constexpr const char* kTwoStageFile =
    "[Measurement]\r\nNumberOfStage=2\r\nVoltage=3\r\n"
    "[Stage_1]\r\nStopFrequency=1000\r\nPointsPerSweep=100\r\n"
    "[Stage_2]\r\nStartFrequency=1000\r\nPointsPerSweep=200\r\n";
// What reading kTwoStageFile must yield: the missing outer limits become 10 and 2000000, and the
// third value, also absent, becomes 1.
const std::vector<TSweepStage> kTwoStages{{10.0, 1000.0, 1, 100}, {1000.0, 2000000.0, 1, 200}};

// Labels each item through its source terminal, so order and identity can be checked.
TSequenceDef labelled(const std::vector<std::string>& labels) {
    TSequenceDef sequence;
    for (const std::string& label : labels)
        sequence.AddItem().Config.SourceConnected = label;
    return sequence;
}

std::vector<std::string> labels(const TSequenceDef& sequence) {
    // The index stays below GetCount(), so GetItem cannot return null here.
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < sequence.GetCount(); ++i)
        result.push_back(sequence.GetItem(i)->Config.SourceConnected);
    return result;
}

}  // namespace

TEST_F(DefaultSweepFile, NewItemIsDisabledWithTheDefaultSetUp) {
    write(kTwoStageFile);
    TSequenceDef sequence;
    EXPECT_EQ(sequence.GetCount(), 0);
    const TSequenceItem& item = sequence.AddItem();
    EXPECT_EQ(item.Enabled, 0);
    EXPECT_EQ(item.Config.Stages, kTwoStages);
    EXPECT_EQ(item.Config.Voltage, 3.0);
}

TEST_F(DefaultSweepFile, IndicesOutsideTheListFindNothingAndChangeNothing) {
    TSequenceDef sequence = labelled({"a", "b"});
    EXPECT_EQ(sequence.GetItem(-1), nullptr);
    EXPECT_EQ(sequence.GetItem(2), nullptr);
    // Repeats the check through a const sequence, the way labels() reads it.
    EXPECT_EQ(std::as_const(sequence).GetItem(2), nullptr);
    sequence.DeleteItem(2);
    sequence.DeleteItem(-1);
    // With two items, index 2 would still be a valid place to insert, namely the end; 3 is the
    // first one refused.
    EXPECT_EQ(sequence.InsertItem(3), nullptr);
    EXPECT_EQ(sequence.InsertItem(-1), nullptr);
    EXPECT_EQ(labels(sequence), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DefaultSweepFile, InsertAndDeleteKeepTheOrder) {
    TSequenceDef sequence = labelled({"b", "d"});
    // An item goes in before the given index: a b d, then c before d at 2, then e at 4, which
    // equals the count and so appends.
    sequence.InsertItem(0)->Config.SourceConnected = "a";
    sequence.InsertItem(2)->Config.SourceConnected = "c";
    sequence.InsertItem(4)->Config.SourceConnected = "e";
    EXPECT_EQ(labels(sequence), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // Indices refer to the list as it is after each deletion: a b c d e, then b c d e, b c d and
    // finally b d.
    sequence.DeleteItem(0);
    sequence.DeleteItem(3);
    sequence.DeleteItem(1);
    EXPECT_EQ(labels(sequence), (std::vector<std::string>{"b", "d"}));
}

TEST_F(DefaultSweepFile, AnItemStaysWhereItIsWhileOthersComeAndGo) {
    TSequenceDef sequence = labelled({"first"});
    TSequenceItem* first = sequence.GetItem(0);
    // Each insertion at the front shifts the item by one, up to index 64. Items stored by value in
    // a growing vector would have moved in memory and left the pointer dangling.
    for (int i = 0; i < 64; ++i)
        sequence.InsertItem(0);
    sequence.DeleteItem(0);
    EXPECT_EQ(first->Config.SourceConnected, "first");
    EXPECT_EQ(sequence.GetItem(sequence.GetCount() - 1), first);
}

TEST_F(DefaultSweepFile, EnabledCountCountsOnlyEnabledItems) {
    TSequenceDef sequence = labelled({"a", "b", "c"});
    EXPECT_EQ(sequence.GetEnabledCount(), 0);
    sequence.GetItem(0)->Enabled = 1;
    sequence.GetItem(2)->Enabled = 1;
    EXPECT_EQ(sequence.GetEnabledCount(), 2);
}

TEST_F(DefaultSweepFile, CopiesAreDeepAndIndependent) {
    TSequenceDef source = labelled({"a", "b"});
    source.GetItem(1)->Enabled = 1;
    source.GetItem(1)->Config.Notes = {"note"};

    TSequenceDef copy(source);
    ASSERT_EQ(labels(copy), (std::vector<std::string>{"a", "b"}));
    // Equal labels at different addresses show that the items were cloned, not shared.
    EXPECT_NE(copy.GetItem(0), source.GetItem(0));
    EXPECT_EQ(copy.GetItem(1)->Enabled, 1);
    EXPECT_EQ(copy.GetItem(1)->Config.Notes, std::vector<std::string>{"note"});

    // Alters a string, two nested lists and the item count of the copy; none of it may show in the
    // source.
    copy.GetItem(0)->Config.SourceConnected = "changed";
    copy.GetItem(1)->Config.Notes.push_back("more");
    copy.GetItem(1)->Config.Stages.clear();
    copy.AddItem();
    EXPECT_EQ(labels(source), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(source.GetItem(1)->Config.Notes.size(), 1u);
    EXPECT_EQ(source.GetItem(1)->Config.Stages.size(), 1u);

    // Three items against two, so assignment must also drop the surplus one.
    TSequenceDef assigned = labelled({"x", "y", "z"});
    assigned = source;
    EXPECT_EQ(labels(assigned), (std::vector<std::string>{"a", "b"}));
    assigned.GetItem(0)->Config.SourceConnected = "changed";
    EXPECT_EQ(source.GetItem(0)->Config.SourceConnected, "a");
}

TEST_F(DefaultSweepFile, GridRowsBecomeEnabledDefaultSetUpsWithTheirTerminals) {
    write(kTwoStageFile);
    TSequenceDef sequence = labelled({"old"});
    // The first row is a header and is skipped, and the first column, the row number, is not
    // stored. The existing item must be replaced, not added to.
    sequence.LoadFromGrid({
        {"No.", "Source", "Receiver", "Ground", "Short", "Tap"},
        {"1", "H1", "X1", "H0", "X1X2X3", "17"},
        {"2", "H2"},  // a short row
    });
    ASSERT_EQ(sequence.GetCount(), 2);
    EXPECT_EQ(sequence.GetEnabledCount(), 2);

    const TMeasConfig& full = sequence.GetItem(0)->Config;
    EXPECT_EQ(full.SourceConnected, "H1");
    EXPECT_EQ(full.ReceiverConnected, "X1");
    EXPECT_EQ(full.Grounded, "H0");
    EXPECT_EQ(full.ShortCircuited, "X1X2X3");
    EXPECT_EQ(full.TapPosition, "17");
    EXPECT_EQ(full.Stages, kTwoStages);
    EXPECT_EQ(full.Voltage, 3.0);

    // Cells missing from a short row leave their terminals empty instead of being read past the
    // row's end.
    const TMeasConfig& shortRow = sequence.GetItem(1)->Config;
    EXPECT_EQ(shortRow.SourceConnected, "H2");
    EXPECT_EQ(shortRow.ReceiverConnected, "");
    EXPECT_EQ(shortRow.TapPosition, "");
}

TEST_F(DefaultSweepFile, GridWithOnlyAHeaderLeavesTheSequenceEmpty) {
    // The second grid has not even a header, so skipping the first row must not assume there is
    // one. In both cases the old item has to go.
    for (const auto& grid : {std::vector<std::vector<std::string>>{{"No.", "Source"}},
                             std::vector<std::vector<std::string>>{}}) {
        TSequenceDef sequence = labelled({"old"});
        sequence.LoadFromGrid(grid);
        EXPECT_EQ(sequence.GetCount(), 0);
    }
}
