// The threaded parts of the soak without GL, linked directly so ThreadSanitizer can watch them
// (Mesa does not run under TSan): image slots requesting and collecting through the worker while
// their files are rewritten and slots die with loads queued; the slice watcher ticking and
// selecting from two render threads while the setup files churn; the parameter table taking
// texts from a second thread while the render thread reads it.
#include "assets/image_asset.h"
#include "ffgl/log.h"
#include "platform/platform.h"
#include "plugin/base.h"
#include "slices/watcher.h"
#include "tests/soak/churn.h"
#include "worker/worker.h"
#include "ffgl/host_folders.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

using namespace tmzsoak;

namespace {

std::mutex gLogMutex;
std::map<std::string, uint64_t> gFailures;  // per path
uint64_t gOtherLines = 0;

void captureLog(const char* line) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    const std::string text = line;
    const std::string marker = "cannot load image '";
    const size_t at = text.find(marker);
    if (at == std::string::npos) {
        ++gOtherLines;
        return;
    }
    const size_t start = at + marker.size();
    const size_t end = text.rfind("': ");
    ++gFailures[text.substr(start, end == std::string::npos || end < start ? std::string::npos : end - start)
                    .substr(0, 600)];
}

bool drainWorker() {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    tmz::Worker::instance().post([done] { done->set_value(); });
    return finished.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
}

// A plugin of the framework with one parameter of each kind the churn touches.
class Table : public tmz::Base {
public:
    Table() {
        using tmz::ParamKind;
        number = addParam({ParamKind::Float, "Number", "", 1.0f, 0.0f, 4.0f, {}, ""});
        option = addParam({ParamKind::Option, "Pick", "", 0.0f, 0.0f, 1.0f, {"a", "b", "c"}, ""});
        words = addParam({ParamKind::Text, "Words", "", 0.0f, 0.0f, 1.0f, {}, "all"});
        file = addParam({ParamKind::File, "Image", "", 0.0f, 0.0f, 1.0f, {"png", "tga", "gif"}, ""});
    }
    bool createPrograms() override { return true; }
    void releaseGL() override {}
    void render(ProcessOpenGLStruct*) override {}
    int number, option, words, file;
};

TEST(ThreadsSoak, SlotsWatcherAndParameterTableUnderChurn) {
    {
        // What an earlier run of this test in the process logged is not this run's.
        std::lock_guard<std::mutex> lock(gLogMutex);
        gFailures.clear();
        gOtherLines = 0;
    }
    tmz::SliceWatcher::instance().askScan();  // its clock starts again with this run's ticks
    const long rounds = envNumber("TMZ_SOAK_ROUNDS", 1500);
    const fs::path root = fs::temp_directory_path() /
                          ("tmz-threads-soak-" + std::to_string(Clock::now().time_since_epoch().count()));
    const Pictures pictures(root / "pictures");
    const fs::path documents = root / "Documents";
    std::mt19937 rng(5);
    writeSetups(documents, rng);
    setEnvironment(ffgl::kDocumentsVariable, documents.string());
    tmz::setHostLogFunction(&captureLog);

    // The second thread: texts straight into the table (it locks them), floats and file choices
    // through a queue the render thread applies between its frames.
    Table table;
    struct Pick {
        int slot;
        std::string path;
        float value;
    };
    std::mutex queueMutex;
    std::vector<Pick> queue;
    std::atomic<bool> running{true};
    // The producer keeps pace with the rounds (one pick each), so a sanitizer build does the
    // same work per round as a plain one instead of queueing loads faster than it decodes.
    std::atomic<long> allowed{0};
    long picks = 0;  // the producer's own
    std::string lastWords;  // the producer's own, read after it stops
    std::thread producer([&] {
        std::mt19937 r(9);
        while (running) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 + r() % 800));
            if (picks >= allowed.load()) continue;
            ++picks;
            const std::string words = hostileText(r);
            EXPECT_EQ(table.SetTextParameter(uint32_t(table.words), words.c_str()), FF_SUCCESS);
            lastWords = words.substr(0, 8192);
            // A parameter keeps at most 8 KiB of a text.
            Pick p{int(r() % 8), pictures.pick(r).substr(0, 8192), hostileFloat(r)};
            std::lock_guard<std::mutex> lock(queueMutex);
            if (queue.size() < 1000) queue.push_back(std::move(p));
        }
    });
    FileChurn churn(documents, pictures, 3);
    churn.start();

    // A second render thread ticking and selecting, as another host thread would.
    std::atomic<uint64_t> otherSelections{0};
    std::atomic<uint64_t> otherScans{0};
    std::thread otherRender([&] {
        double now = 0.0;
        while (running) {
            now += 0.35;
            if (tmz::SliceWatcher::instance().tick(now)) ++otherScans;
            if (tmz::SliceWatcher::instance().select("live")) ++otherSelections;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::vector<std::unique_ptr<tmz::ImageAsset>> slots(8);
    std::vector<std::string> texts(8);
    std::map<std::string, uint64_t> changes;
    for (auto& s : slots) s = std::make_unique<tmz::ImageAsset>();
    uint64_t collected = 0, recreated = 0, scans = 0, selections = 0, floats = 0;
    const char* setups[] = {"", "auto", "live", "Stage", "Wall", "missing"};
    const uint64_t rssStart = residentBytes();
    uint64_t rssMid = 0;
    double clock = 0.0;
    std::vector<Pick> taken;
    for (long round = 0; round < rounds; ++round) {
        ++allowed;
        taken.clear();
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            taken.swap(queue);
        }
        for (const Pick& p : taken) {
            table.SetFloatParameter(uint32_t(table.number), p.value);  // NaN and infinities refused
            table.SetFloatParameter(uint32_t(table.option), p.value);
            ++floats;
            const std::string path = tmz::trim(p.path);
            if (path != texts[size_t(p.slot)] && !path.empty()) ++changes[path.substr(0, 600)];
            texts[size_t(p.slot)] = path;
        }
        // A slot dies now and then, sometimes just after asking for the big picture.
        if (round % 37 == 5) {
            const size_t s = size_t(round) % slots.size();
            if (round % 2 == 1) {
                slots[s]->request(pictures.big, tmz::kImageMaxSide);
                ++changes[pictures.big];
            }
            slots[s] = std::make_unique<tmz::ImageAsset>();
            texts[s].clear();
            ++recreated;
        }
        for (size_t s = 0; s < slots.size(); ++s) {
            slots[s]->request(texts[s], tmz::kImageMaxSide);
            if (auto image = slots[s]->collect()) {
                EXPECT_TRUE(image->ok);
                EXPECT_GT(image->width, 0);
                ++collected;
            }
        }
        EXPECT_TRUE(std::isfinite(table.floatValue(table.number)));
        EXPECT_LE(table.textValue(table.words).size(), 8192u);
        clock += 0.3;
        if (tmz::SliceWatcher::instance().tick(clock)) ++scans;
        if (auto set = tmz::SliceWatcher::instance().select(setups[round % 6])) {
            ++selections;
            EXPECT_FALSE(set->path.empty());
        }
        if (round == rounds / 2) rssMid = residentBytes();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    running = false;
    producer.join();
    otherRender.join();
    churn.stop();
    EXPECT_EQ(table.textValue(table.words), lastWords);

    // Whatever the random picks left, a good and a bad picture each end as they must once the
    // path stays put: collected, and logged once.
    slots[0]->request(pictures.good[0], tmz::kImageMaxSide);
    slots[1]->request(pictures.bad[0], tmz::kImageMaxSide);
    if (tmz::trim(texts[1]) != tmz::trim(pictures.bad[0])) ++changes[pictures.bad[0].substr(0, 600)];
    ASSERT_TRUE(drainWorker());
    const uint64_t collectedBefore = collected;
    for (size_t s = 0; s < 2; ++s)
        if (auto image = slots[s]->collect()) {
            EXPECT_TRUE(image->ok);
            ++collected;
        }
    const bool goodArrived = collected > collectedBefore || texts[0] == tmz::trim(pictures.good[0]);
    EXPECT_TRUE(goodArrived);
    uint64_t decodes = 0;
    for (const auto& s : slots) decodes += s->sharedState()->decodes.load();
    slots.clear();
    ASSERT_TRUE(drainWorker());
    const uint64_t rssEnd = residentBytes();
    tmz::setHostLogFunction(nullptr);

    std::lock_guard<std::mutex> lock(gLogMutex);
    uint64_t failures = 0;
    for (const auto& [path, lines] : gFailures) {
        failures += lines;
        EXPECT_LE(lines, changes[path]) << path.substr(0, 120) << ": a failed load logged more than once per change";
    }
    for (const std::string& path : pictures.good) EXPECT_EQ(gFailures.count(path), 0u) << path;
    EXPECT_EQ(gOtherLines, 0u);
    EXPECT_GT(collected, 0u);
    EXPECT_GE(gFailures[pictures.bad[0].substr(0, 600)], 1u);
    // Both threads tick on clocks of their own: whichever runs ahead posts the scans.
    EXPECT_GT(scans + otherScans.load(), 0u);
    EXPECT_LE(double(rssEnd), 1.5 * double(std::max(rssMid, rssStart)) + 64.0 * 1024 * 1024);
    std::printf("threads soak: %ld rounds, %llu float sets, %llu images collected, %llu decodes by the last slots, "
                "%llu failed loads logged, "
                "%llu slots recreated, %llu scans posted, %llu + %llu selections, setup churn %llu/%llu/%llu/%llu/%llu, "
                "resident MiB %.1f / %.1f / %.1f\n",
                rounds, (unsigned long long)floats, (unsigned long long)collected, (unsigned long long)decodes,
                (unsigned long long)failures,
                (unsigned long long)recreated, (unsigned long long)scans, (unsigned long long)selections,
                (unsigned long long)otherSelections.load(), (unsigned long long)churn.rewrites.load(),
                (unsigned long long)churn.touches.load(), (unsigned long long)churn.truncations.load(),
                (unsigned long long)churn.deletions.load(), (unsigned long long)churn.garbles.load(), mib(rssStart),
                mib(rssMid), mib(rssEnd));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
