/*
 * Checks that deleting or clearing measurements keeps the document's count of new records and the
 * shared CurrentMeasurement pointer in step with the list. The fixture fills one document, marks
 * its newest records as new and makes the last one current. The tests then remove records by
 * index, from the end or all at once, and look at the pointer and the counts after each stage.
 */
#include "core/document/testdata.h"

#include <gtest/gtest.h>

#include "core/document/measconfig.h"
#include "core/document/measinfo.h"

namespace {

// Three measurements, the last two new and unsaved, the last one current.
class TestDataRecords : public testing::Test {
  protected:
    TestDataRecords() {
        for (int i = 0; i < 3; ++i)
            test.AddMeasurement(TMeasInfo{}, TMeasConfig{});
        test.NewMeasurementCount = 2;
        CurrentMeasurement = test.GetLastMeasurement();
    }
    // The pointer is not a member of the fixture, so without this reset it could outlast the
    // record it points to.
    ~TestDataRecords() override { CurrentMeasurement = nullptr; }
    TTestData test;
};

TEST_F(TestDataRecords, DeletingTheCurrentRecordLeavesNoCurrentMeasurement) {
    TMeasurementData* current = CurrentMeasurement;
    // Index 0 is neither new nor current, so the count stays and the current record only moves
    // from index 2 to 1.
    test.DeleteMeasurement(0);
    EXPECT_EQ(CurrentMeasurement, current);
    EXPECT_EQ(test.NewMeasurementCount, 2);
    EXPECT_EQ(test.IndexOfMeasurement(current), 1);
    test.DeleteMeasurement(1);
    EXPECT_EQ(CurrentMeasurement, nullptr);
    EXPECT_EQ(test.NewMeasurementCount, 1);
    EXPECT_EQ(test.IndexOfMeasurement(current), -1);
}

TEST_F(TestDataRecords, TheNewCountFollowsWhatWasDeletedAndStaysAtZero) {
    test.DeleteMeasurement(7);  // no such record
    EXPECT_EQ(test.GetMeasurementCount(), 3);
    EXPECT_EQ(test.NewMeasurementCount, 2);
    // The count goes 2, 1, 0, and the third deletion, of a record that was not new, must leave it
    // at 0.
    for (int i = 0; i < 3; ++i)
        test.DeleteLastMeasurement();
    EXPECT_EQ(test.GetMeasurementCount(), 0);
    EXPECT_EQ(test.NewMeasurementCount, 0);
    test.DeleteLastMeasurement();
    EXPECT_EQ(test.NewMeasurementCount, 0);
}

TEST_F(TestDataRecords, ClearingTheListReleasesTheCurrentRecordOnlyWhenItIsThisDocuments) {
    TTestData other;
    other.AddMeasurement(TMeasInfo{}, TMeasConfig{});
    other.Clear();
    EXPECT_NE(CurrentMeasurement, nullptr);
    test.Clear();
    EXPECT_EQ(CurrentMeasurement, nullptr);
}

}  // namespace
