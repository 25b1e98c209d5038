// The chart's pictures are drawn once and shared by every chart; a picture the cache let go is
// drawn again the same.
#include "ui/chart/chartglyphs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmapCache>
#include <functional>
#include <vector>

namespace Qmx::Testing::chartglyphs {
namespace {

// The glyphs are kept as functions, not pixmaps, so that the test can ask for the same picture
// again after clearing the cache.
struct GlyphCase {
    const char* name;
    std::function<QPixmap()> glyph;
    std::function<QPixmap()> otherVariant;
};

// Each pair differs in argument or function, and the two pictures must neither look alike nor
// share a cache entry.
std::vector<GlyphCase> glyphCases() {
    return {
        {"cross", [] { return CursorCrossGlyph(0); }, [] { return CursorCrossGlyph(1); }},
        {"tools", [] { return ToolsGlyph(0); }, [] { return ToolsGlyph(1); }},
        {"scale up", [] { return ScaleUpGlyph(1); }, [] { return ScaleDownGlyph(1); }},
        {"move", [] { return MoveArrowGlyph(90); }, [] { return MoveArrowGlyph(270); }},
        {"tool", [] { return ToolGlyph(TToolGlyph::ArrowOn); }, [] { return ToolGlyph(TToolGlyph::ArrowOff); }},
        {"data label", [] { return DataLabelGlyph(0); }, [] { return DataLabelGlyph(6); }},
    };
}

TEST(ChartGlyphs, EachPictureIsDrawnOnceAndSharedPerVariant) {
    for (const GlyphCase& c : glyphCases()) {
        const QPixmap first = c.glyph();
        ASSERT_FALSE(first.isNull()) << c.name;
        // Copies of one pixmap share a cache key, so equal keys show that the second call drew
        // nothing new.
        EXPECT_EQ(c.glyph().cacheKey(), first.cacheKey()) << c.name;
        const QPixmap other = c.otherVariant();
        EXPECT_NE(other.cacheKey(), first.cacheKey()) << c.name;
        EXPECT_NE(other.toImage(), first.toImage()) << c.name;

        // Clearing the cache forces a new drawing, which gets a new key. The pixmap held in first
        // stays valid, so the old and new pixels can still be compared.
        QPixmapCache::clear();
        const QPixmap again = c.glyph();
        EXPECT_NE(again.cacheKey(), first.cacheKey()) << c.name;
        EXPECT_EQ(again.toImage(), first.toImage()) << c.name;
    }
}

}  // namespace
}  // namespace Qmx::Testing::chartglyphs
