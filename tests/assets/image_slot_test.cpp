// Requests, load jobs and the hand-over to the render side, without GL (also run under TSan).
#include <gtest/gtest.h>

#include "assets/image_asset.h"
#include "tests/assets/asset_support.h"
#include "tests/assets/image_files.h"

namespace {

using tmz::ImageAsset;

std::string pictureFile(const std::string& name, int width, int height, uint8_t value) {
    return tmztest::writeFile(::testing::TempDir() + "tmz_slot_" + name + ".tga",
                              tmztest::makeTga(width, height, std::vector<uint8_t>(size_t(width) * height * 4, value)));
}

bool resultWaiting(ImageAsset& slot) {
    std::lock_guard<std::mutex> lock(slot.sharedState()->mutex);
    return slot.sharedState()->result != nullptr;
}

TEST(ImageSlot, LoadIsHandedOverOnceForTheTrimmedPath) {
    const std::string a = pictureFile("a", 4, 2, 50);
    tmztest::LogCapture log;
    ImageAsset slot;
    slot.request("  " + a + "\t\r\n", tmz::kImageMaxSide);
    EXPECT_EQ(slot.requestedPath(), a);
    ASSERT_TRUE(tmztest::drainWorker());
    auto image = slot.collect();
    ASSERT_TRUE(image != nullptr);
    EXPECT_TRUE(image->ok);
    EXPECT_EQ(image->path, a);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(slot.collect(), nullptr);

    // Only the surrounding bytes changed: no job, so nothing arrives.
    slot.request("\n" + a + "  ", tmz::kImageMaxSide);
    slot.request(a, tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    EXPECT_FALSE(resultWaiting(slot));
    EXPECT_TRUE(log.taken().empty());
}

TEST(ImageSlot, QuickSwitchKeepsOnlyTheLastPath) {
    const std::string a = pictureFile("qa", 2, 2, 1), b = pictureFile("qb", 3, 3, 2), c = pictureFile("qc", 5, 5, 3);
    tmztest::LogCapture log;
    ImageAsset slot;
    {
        tmztest::LaneGate gate;  // all three wait in the lane, as behind a long decode
        slot.request(a, tmz::kImageMaxSide);
        slot.request(b, tmz::kImageMaxSide);
        slot.request(c, tmz::kImageMaxSide);
    }
    ASSERT_TRUE(tmztest::drainWorker());
    auto shown = slot.collect();
    ASSERT_TRUE(shown != nullptr);
    EXPECT_EQ(shown->path, c);
    EXPECT_EQ(shown->width, 5);
    EXPECT_EQ(slot.sharedState()->decodes.load(), 1u);  // A and B were passed over unread
    EXPECT_TRUE(log.taken().empty());

    // A load that ended for a path since left is dropped when collected; the new path's load
    // waits in the lane until then, so it cannot replace the old result first.
    slot.request(b, tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    ASSERT_TRUE(resultWaiting(slot));
    {
        tmztest::LaneGate gate;
        slot.request(a, tmz::kImageMaxSide);
        EXPECT_EQ(slot.collect(), nullptr);
        EXPECT_FALSE(resultWaiting(slot));
    }
    ASSERT_TRUE(tmztest::drainWorker());
    shown = slot.collect();
    ASSERT_TRUE(shown != nullptr);
    EXPECT_EQ(shown->path, a);
    EXPECT_TRUE(log.taken().empty());  // dropped results are not reported
}

TEST(ImageSlot, ClearingDropsTheLoadStillUnderWay) {
    const std::string a = pictureFile("clear", 2, 2, 7);
    ImageAsset slot;
    {
        tmztest::LaneGate gate;
        slot.request(a, tmz::kImageMaxSide);
        slot.request(" \t", tmz::kImageMaxSide);
        EXPECT_EQ(slot.requestedPath(), "");
        EXPECT_EQ(slot.shownImage(), nullptr);
        EXPECT_EQ(slot.textureId(), 0u);
    }
    ASSERT_TRUE(tmztest::drainWorker());
    EXPECT_EQ(slot.collect(), nullptr);
    EXPECT_EQ(slot.sharedState()->decodes.load(), 0u);
}

TEST(ImageSlot, FailedLoadIsLoggedOnceWithTheTrimmedPath) {
    const std::string missing = ::testing::TempDir() + "tmz_slot_missing.png";
    tmztest::LogCapture log;
    ImageAsset slot;
    slot.request(" " + missing + "\n", tmz::kImageMaxSide);
    ASSERT_TRUE(tmztest::drainWorker());
    EXPECT_EQ(slot.collect(), nullptr);
    EXPECT_EQ(slot.collect(), nullptr);
    slot.request(missing, tmz::kImageMaxSide);  // same text: no retry
    ASSERT_TRUE(tmztest::drainWorker());
    EXPECT_EQ(slot.collect(), nullptr);
    EXPECT_EQ(log.taken(),
              std::vector<std::string>{"Varnaquil: cannot load image '" + missing + "': cannot read file"});
}

TEST(ImageSlot, SlotDestroyedWithAQueuedLoad) {
    const std::string a = pictureFile("gone", 8, 8, 9);
    std::weak_ptr<ImageAsset::Shared> shared;
    {
        tmztest::LaneGate gate;
        {
            ImageAsset slot;
            slot.request(a, tmz::kImageMaxSide);
            shared = slot.sharedState();
        }
        EXPECT_FALSE(shared.expired());  // the queued job keeps it
    }
    ASSERT_TRUE(tmztest::drainWorker());
    EXPECT_TRUE(shared.expired());

    // The job of a slot that is gone ends without reading its file.
    std::shared_ptr<ImageAsset::Shared> kept;
    {
        tmztest::LaneGate gate;
        ImageAsset slot;
        slot.request(a, tmz::kImageMaxSide);
        kept = slot.sharedState();
    }
    ASSERT_TRUE(tmztest::drainWorker());
    EXPECT_EQ(kept->decodes.load(), 0u);
}

TEST(ImageSlot, LaterResultReplacesOneNotCollected) {
    const std::string a = pictureFile("r1", 2, 2, 1);
    auto shared = std::make_shared<ImageAsset::Shared>();
    ImageAsset::runLoad(shared, a, tmz::kImageMaxSide);
    auto first = shared->result;
    ImageAsset::runLoad(shared, "", tmz::kImageMaxSide);
    ASSERT_TRUE(shared->result != nullptr);
    EXPECT_NE(shared->result, first);
    EXPECT_EQ(shared->result->error, "cannot read file");
}

}  // namespace
