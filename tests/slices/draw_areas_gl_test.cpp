// The rebuild decision and the upload of the draw areas, in a headless GL context.
#include "slices/draw_areas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/session/gl_context.h"
#include "slices/watcher.h"
#include "tests/slices/setup_xml.h"
#include "tests/slices/temp_home.h"
#include "ffgl/host_folders.h"

namespace {

class DrawAreasGl : public testing::Test {
protected:
    // Each test needs a current GL context for its buffer objects; where none can be created the
    // test is skipped, not failed, with the creation error in the message.
    void SetUp() override {
        std::string error;
        context = tmzhost::GlContext::create(error);
        if (!context) GTEST_SKIP() << "no GL context: " << error;
    }
    std::unique_ptr<tmzhost::GlContext> context;
};

// Two rectangular slices on one screen, the top-left and the bottom-right quarter of the
// composition; on a 1280 by 720 output each maps to 640 by 360 pixels, as the upload test reads
// back.
std::string twoSlices() {
    return tmztest::setupXml({{"S",
                               {tmztest::slice("a", tmztest::box(0, 0, 960, 540)),
                                tmztest::slice("b", tmztest::box(960, 540, 1920, 1080))}}});
}

TEST_F(DrawAreasGl, RebuildsOnlyWhenTheShapingInputsChange) {
    tmztest::TempHome home;
    const auto preset = [](const char* file) { return tmztest::TempHome::presetPath(ffgl::kHostAppFolders[0], file); };
    // Three presets with distinct modification times; One and Two share content, Other has a
    // single different slice.
    home.write(preset("One.xml"), twoSlices(), 1000);
    home.write(preset("Two.xml"), twoSlices(), 2000);  // identical names and outlines
    home.write(preset("Other.xml"),
               tmztest::setupXml({{"S", {tmztest::slice("c", tmztest::box(0, 0, 100, 100))}}}),
               500);
    tmz::SliceWatcher::instance().scan();
    ASSERT_EQ(tmz::SliceWatcher::instance().published().size(), 3u);

    tmz::DrawAreas areas;
    // Arguments are the each-slice mode, the slice selection text, the setup name (matched in any
    // case, as "TWO" shows) and the output size; true means the mesh was rebuilt and uploaded.
    EXPECT_TRUE(areas.update(true, "", "one", 1280, 720));
    EXPECT_NE(areas.vertices().vao, 0u);
    EXPECT_EQ(areas.count(), 2);
    // Two slices of two triangles each, three vertices a triangle: 2 × 2 × 3 = 12.
    EXPECT_EQ(areas.vertices().vertexCount, 12);
    ASSERT_TRUE(areas.chosenSet() != nullptr);
    EXPECT_EQ(areas.chosenSet()->name, "One");
    EXPECT_EQ(areas.chosenSlices().size(), 2u);

    // Nothing changed, or only "Setup" between identical presets: the mesh stays.
    EXPECT_FALSE(areas.update(true, "", "one", 1280, 720));
    EXPECT_FALSE(areas.update(true, "", "TWO", 1280, 720));
    // With no rebuild the chosen set is not swapped, so it still reads One although Two was asked
    // for.
    EXPECT_EQ(areas.chosenSet()->name, "One");

    EXPECT_TRUE(areas.update(true, "", "other", 1280, 720));
    EXPECT_EQ(areas.count(), 1);
    EXPECT_TRUE(areas.update(true, "", "two", 1280, 720));
    // The output size is part of the fingerprint, so a resize alone rebuilds.
    EXPECT_TRUE(areas.update(true, "", "two", 1920, 1080));  // resized
    EXPECT_FALSE(areas.update(true, "", "two", 1920, 1080));
    // Selection "2" keeps only slice b: one area of 6 vertices.
    EXPECT_TRUE(areas.update(true, "2", "two", 1920, 1080));
    EXPECT_EQ(areas.count(), 1);
    EXPECT_EQ(areas.vertices().vertexCount, 6);

    EXPECT_TRUE(areas.update(false, "2", "two", 1920, 1080));  // "Full Output"
    EXPECT_EQ(areas.chosenSet(), nullptr);
    EXPECT_TRUE(areas.chosenSlices().empty());
    // In whole-output mode the texts and the set play no part in the fingerprint, so changing them
    // rebuilds nothing.
    EXPECT_FALSE(areas.update(false, "other text", "other", 1920, 1080));

    // After the GL objects are released the next update rebuilds whatever the fingerprint says.
    areas.release();
    EXPECT_EQ(areas.vertices().vao, 0u);
    // The fingerprint is unchanged here; the rebuild comes only from the released objects.
    EXPECT_TRUE(areas.update(false, "2", "two", 1920, 1080));
    EXPECT_NE(areas.vertices().vao, 0u);
    areas.release();
}

TEST_F(DrawAreasGl, UploadsTheVertexFloats) {
    tmz::SliceSet set;
    ASSERT_TRUE(set.parse(twoSlices()));
    auto shared = std::make_shared<const tmz::SliceSet>(set);
    tmz::DrawAreas areas;
    // Selection "1" keeps slice a alone; the set is passed directly, not looked up by name.
    ASSERT_TRUE(areas.update(true, "1", shared, 1280, 720));
    ASSERT_EQ(areas.vertices().vertexCount, 6);

    // Seven floats per vertex; the -5 fill makes any float the read does not overwrite fail its
    // check.
    std::vector<float> stored(6 * 7, -5.0f);
    glBindBuffer(GL_ARRAY_BUFFER, areas.vertices().vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(stored.size() * sizeof(float)),
                       stored.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // First vertex: the slice's top-left corner.
    EXPECT_FLOAT_EQ(stored[0], -1.0f);
    EXPECT_FLOAT_EQ(stored[1], 1.0f);
    EXPECT_FLOAT_EQ(stored[2], 0.0f);
    // uv (0, 1): v runs up the screen, so the slice's top edge has v = 1.
    EXPECT_FLOAT_EQ(stored[3], 1.0f);
    // 960 composition pixels × 1280/1920 = 640; 540 × 720/1080 = 360.
    EXPECT_FLOAT_EQ(stored[4], 640.0f);
    EXPECT_FLOAT_EQ(stored[5], 360.0f);
    // Area index 0: the first drawn area.
    EXPECT_FLOAT_EQ(stored[6], 0.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    areas.release();
}

}  // namespace
