/*
 * Checks the container of TData points: adding, indexing, copying, clearing, and the operations it
 * passes on to its points. GetPoint and GetLastPoint return pointers into the series, or null
 * where there is no point, and many checks compare these addresses to tell shared points from
 * copied ones.
 */
#include "core/document/dataseries.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>

#include "core/base/notgiven.h"

TEST(DataSeries, AddedPointsHoldTheirRawValuesAndDefaultProcessedValues) {
    TDataSeries s;
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetLastPoint(), nullptr);
    s.AddPoint(100, -3, 30, 2, 0.5);
    s.AddEmptyPoint();
    ASSERT_EQ(s.GetCount(), 2);

    const TData* p = s.GetPoint(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Frequency, 100);
    EXPECT_EQ(p->Magnitude, -3);
    EXPECT_EQ(p->Phase, 30);
    EXPECT_EQ(p->U1, 2);
    EXPECT_EQ(p->U2, 0.5);
    // AddPoint fills only the raw fields: the raw gain is -3 dB here, but the processed gain stays
    // at its default 0 until ResetProcessed runs.
    EXPECT_EQ(p->ProcessedMagnitude, 0);
    EXPECT_EQ(p->ProcessedU1, 1);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p->Admittance), kNotGivenBits);

    EXPECT_EQ(s.GetLastPoint(), s.GetPoint(1));
    EXPECT_EQ(s.GetLastPoint()->Frequency, 0);
    EXPECT_EQ(s.GetLastPoint()->U2, 1);
}

TEST(DataSeries, IndexesOutsideTheSeriesGiveNoPoint) {
    TDataSeries s;
    for (int i = 0; i < 3; ++i)
        s.AddEmptyPoint();
    // With three points, -1 and 3 lie just outside the range 0 to 2, and the two extremes show
    // that large values are refused as well.
    for (const std::int32_t index : {-1, 3, INT32_MIN, INT32_MAX})
        EXPECT_EQ(s.GetPoint(index), nullptr) << index;
    const TDataSeries& constSeries = s;
    EXPECT_EQ(constSeries.GetPoint(3), nullptr);
    EXPECT_EQ(constSeries.GetLastPoint(), s.GetPoint(2));
}

TEST(DataSeries, PointsStayInPlaceWhileTheSeriesGrows) {
    TDataSeries s;
    s.AddPoint(10, 1, 2, 3, 4);
    TData* first = s.GetPoint(0);
    // Callers may hold a point's pointer across additions, so growth must not relocate existing
    // points, as a plain contiguous buffer would when it reallocates.
    for (int i = 0; i < 1000; ++i)
        s.AddEmptyPoint();
    first->Magnitude = 7;
    EXPECT_EQ(s.GetPoint(0), first);
    EXPECT_EQ(s.GetPoint(0)->Magnitude, 7);
}

TEST(DataSeries, CopiesAreDeepAndIndependent) {
    TDataSeries original;
    original.AddPoint(10, -1, 5, 1, 1);
    original.AddPoint(20, -2, 6, 1, 1);
    original.GetPoint(1)->ProcessedMagnitude = -2.5;

    TDataSeries copied(original);
    TDataSeries assigned;
    // The point already there must be replaced, not kept: the count after the assignment is 2, not
    // 3.
    assigned.AddEmptyPoint();
    assigned = original;
    for (TDataSeries* copy : {&copied, &assigned}) {
        ASSERT_EQ(copy->GetCount(), 2);
        EXPECT_NE(copy->GetPoint(0), original.GetPoint(0));
        EXPECT_EQ(copy->GetPoint(1)->ProcessedMagnitude, -2.5);
        copy->GetPoint(0)->Magnitude = 99;
        // Each copy now has three points, which is the count expected after the move and the
        // self-assignment below, while the original stays at two.
        copy->AddEmptyPoint();
    }
    EXPECT_EQ(original.GetPoint(0)->Magnitude, -1);
    EXPECT_EQ(original.GetCount(), 2);

    TDataSeries moved(std::move(copied));
    EXPECT_EQ(moved.GetCount(), 3);
    const TDataSeries& itself = assigned;
    assigned = itself;  // self-assignment keeps the points
    EXPECT_EQ(assigned.GetCount(), 3);
}

TEST(DataSeries, ClearRemovesEveryPoint) {
    TDataSeries s;
    s.AddEmptyPoint();
    s.AddEmptyPoint();
    s.Clear();
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetLastPoint(), nullptr);
}

TEST(DataSeries, PointOperationsReachEveryPoint) {
    TDataSeries s;
    s.AddPoint(10, -6.0206, 10, 2, 1);
    s.AddPoint(20, -20, 20, 3, 1);
    // This has to precede CalcImpedance, which works from the processed gain. Without it both
    // points would still have 0 dB processed and give 0 ohm instead of 50 and 450.
    s.ResetProcessed();
    s.CalcImpedance(true);
    EXPECT_NEAR(s.GetPoint(0)->Impedance, 50, 1e-3);
    EXPECT_NEAR(s.GetPoint(1)->Impedance, 450, 1e-3);
    EXPECT_EQ(s.GetPoint(1)->ProcessedU1, 3);

    s.GetPoint(0)->ProcessedPhase = -1;
    s.GetPoint(1)->ProcessedPhase = -2;
    s.ApplyProcessed();
    EXPECT_EQ(s.GetPoint(0)->Phase, -1);
    EXPECT_EQ(s.GetPoint(1)->Phase, -2);
}
