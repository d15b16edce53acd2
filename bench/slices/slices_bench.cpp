// The setup reader against pugixml parsing the same bytes (a generated 64 MiB setup and a
// 400 KB one), a scan with 200 unchanged preset files, and a 10,000-point polygon read on the
// worker and turned into mesh floats on the render thread. Ratios (best repetition of each) are
// printed after the run, e.g. with --benchmark_repetitions=3.
#include <benchmark/benchmark.h>

#include "bench/support/best_time_reporter.h"
#include "ffgl/host_folders.h"
#include <pugixml.hpp>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "slices/area_mesh.h"
#include "slices/slice_set.h"
#include "slices/watcher.h"
#include "slices/xml.h"

namespace {

// One slice layer as the host writes it: tabs, parameters, both rectangles and a warper.
void appendSlice(std::string& out, int screen, int index) {
    // Slices are laid out on a 40 × 40 grid of 48 × 27 cells, and each screen is shifted by half a
    // unit. For example, index 41 on screen 2 gives x 49 and y 27. The rectangle is 47.25 × 26.5,
    // so neighbouring slices never touch.
    const double x = (index % 40) * 48.0 + screen * 0.5;
    const double y = (index / 40 % 40) * 27.0;
    char rect[512];
    std::snprintf(rect, sizeof rect,
                  "\t\t\t\t\t\t\t<v x=\"%.4f\" y=\"%.4f\"/>\n\t\t\t\t\t\t\t<v x=\"%.4f\" y=\"%.4f\"/>\n"
                  "\t\t\t\t\t\t\t<v x=\"%.4f\" y=\"%.4f\"/>\n\t\t\t\t\t\t\t<v x=\"%.4f\" y=\"%.4f\"/>\n",
                  x, y, x + 47.25, y, x + 47.25, y + 26.5, x, y + 26.5);
    // The id is "17000" followed by the decimal of screen × 100000 + index. For example, screen 2
    // index 5 gives "17000200005". Ids stay distinct while an index stays below 100000.
    out += "\t\t\t\t\t<Slice uniqueId=\"17000" + std::to_string(screen * 100000 + index) + "\">\n";
    out += "\t\t\t\t\t\t<Params name=\"Common\">\n"
           "\t\t\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Slice " +
           std::to_string(index) + "\"/>\n"
           "\t\t\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n"
           "\t\t\t\t\t\t</Params>\n"
           "\t\t\t\t\t\t<Params name=\"Input\">\n"
           "\t\t\t\t\t\t\t<ParamChoice name=\"Input Source\" default=\"0:1\" value=\"0:1\" storeChoices=\"0\"/>\n"
           "\t\t\t\t\t\t</Params>\n"
           "\t\t\t\t\t\t<Params name=\"Output\">\n"
           "\t\t\t\t\t\t\t<Param name=\"Flip\" T=\"UINT8\" default=\"0\" value=\"0\"/>\n"
           "\t\t\t\t\t\t\t<ParamRange name=\"Brightness\" T=\"DOUBLE\" default=\"0\" value=\"0\">\n"
           "\t\t\t\t\t\t\t\t<ValueRange name=\"minMax\" min=\"-1\" max=\"1\"/>\n"
           "\t\t\t\t\t\t\t</ParamRange>\n"
           "\t\t\t\t\t\t</Params>\n";
    // The same corners serve as both input and output rectangle.
    out += "\t\t\t\t\t\t<InputRect orientation=\"0\">\n" + std::string(rect) + "\t\t\t\t\t\t</InputRect>\n";
    out += "\t\t\t\t\t\t<OutputRect orientation=\"0\">\n" + std::string(rect) + "\t\t\t\t\t\t</OutputRect>\n";
    out += "\t\t\t\t\t\t<Warper>\n\t\t\t\t\t\t\t<Params name=\"Warper\"/>\n"
           "\t\t\t\t\t\t\t<BezierWarper controlWidth=\"4\" controlHeight=\"4\">\n"
           "\t\t\t\t\t\t\t\t<vertices/>\n\t\t\t\t\t\t\t</BezierWarper>\n"
           "\t\t\t\t\t\t\t<Homography>\n\t\t\t\t\t\t\t\t<src/>\n\t\t\t\t\t\t\t\t<dst/>\n"
           "\t\t\t\t\t\t\t</Homography>\n\t\t\t\t\t\t</Warper>\n\t\t\t\t\t</Slice>\n";
}

// Screens of `perScreen` slices each until the text reaches about `bytes`.
std::string generateSetup(size_t bytes, int perScreen = 60) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Generated\">\n"
        "\t<versionInfo name=\"Resolume Arena\" majorVersion=\"7\" minorVersion=\"15\"/>\n"
        "\t<ScreenSetup name=\"ScreenSetup\">\n\t\t<Params name=\"ScreenSetupParams\"/>\n"
        "\t\t<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n\t\t<screens>\n";
    // The closing tags are kept apart so that every size check below can include them.
    const std::string tail = "\t\t</screens>\n\t</ScreenSetup>\n</XmlState>\n";
    // Each pass builds one whole screen before deciding whether it fits. A setup therefore only
    // ever holds complete screens.
    for (int screen = 0;; ++screen) {
        std::string block = "\t\t\t<Screen name=\"Screen " + std::to_string(screen) +
                            "\" uniqueId=\"1\">\n\t\t\t\t<Params name=\"Params\">\n"
                            "\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"\" value=\"Screen " +
                            std::to_string(screen) + "\"/>\n"
                            "\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n"
                            "\t\t\t\t</Params>\n\t\t\t\t<layers>\n";
        for (int i = 0; i < perScreen; ++i) appendSlice(block, screen, i);
        block += "\t\t\t\t</layers>\n\t\t\t</Screen>\n";
        // The check counts the tail, so the result never exceeds bytes unless the header and tail
        // alone already do. If the first screen does not fit, the setup has no screens at all.
        if (out.size() + block.size() + tail.size() > bytes) break;
        out += block;
    }
    return out + tail;
}

const std::string& setup(int which) {
    // Both texts are built once, on the first call. Each benchmark calls this before its timed
    // loop, so building them is never timed. 64u << 20 is 67,108,864 bytes.
    static const std::string big = generateSetup(64u << 20);
    static const std::string small = generateSetup(400u << 10);
    // Any value other than 0 selects the 400 KB text.
    return which == 0 ? big : small;
}

const char* label(int which) { return which == 0 ? "64 MiB" : "400 KB"; }

void BM_ReadXml(benchmark::State& state) {
    const std::string& text = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh tree each iteration means building the tree is counted in the time.
        tmz::XmlTree tree;
        if (!tmz::readXml(text, tree)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tree.size());
    }
    // The byte count lets the library report a throughput alongside the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

void BM_SliceSetParse(benchmark::State& state) {
    const std::string& text = setup(static_cast<int>(state.range(0)));
    size_t slices = 0;
    for (auto _ : state) {
        tmz::SliceSet set;
        if (!set.parse(text)) state.SkipWithError("parse failed");
        // Only the count from the last iteration reaches the label.
        slices = set.slices.size();
        benchmark::DoNotOptimize(set.contentHash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(std::string(label(static_cast<int>(state.range(0)))) + ", " +
                   std::to_string(slices) + " slices");
}

void BM_Pugixml(benchmark::State& state) {
    const std::string& text = setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
        if (!result) state.SkipWithError("pugixml failed");
        // Reading the first child's name uses the document, so the parse cannot be optimised away.
        benchmark::DoNotOptimize(document.first_child().name());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

// Arg 0 is the big setup and Arg 1 the small one. UseRealTime makes the run names end in
// "/real_time", which is exactly what main looks up.
BENCHMARK(BM_ReadXml)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliceSetParse)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 200 presets in a temporary HOME; the watcher has read them all once before timing.
constexpr int kPresets = 200;

struct ScanFolder {
    std::string home;
    std::string presets;

    ScanFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tmz-slices-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder.
        home = ::mkdtemp(pattern.data());
        presets = home + "/Documents/" + ffgl::kHostAppFolders[0] + "/" + ffgl::kSetupPresetsFolder;
        std::filesystem::create_directories(presets);
        for (int i = 0; i < kPresets; ++i) {
            // Each preset is a setup of about 8 KiB, with two slices per screen.
            std::string text = generateSetup(8u << 10, 2);
            std::ofstream(presets + "/Preset " + std::to_string(i) + ".xml", std::ios::binary) << text;
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::unsetenv("OneDrive");
        // HOME now points at the temporary folder, and the two other variables are removed before
        // this first scan. The first scan reads every preset, so the timed scans start from a full
        // set.
        tmz::SliceWatcher::instance().scan();
    }
    ~ScanFolder() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing during static destruction at
        // exit.
        std::filesystem::remove_all(home, ignored);
    }
};

ScanFolder& scanFolder() {
    // The folder is created lazily, once, and shared by both scan benchmarks. Whichever runs first
    // pays for it outside its timed loop.
    static ScanFolder folder;
    return folder;
}

void BM_ScanUnchanged(benchmark::State& state) {
    scanFolder();
    tmz::SliceWatcher& watcher = tmz::SliceWatcher::instance();
    for (auto _ : state) watcher.scan();
    state.SetLabel(std::to_string(watcher.published().size()) + " sets");
}

// One file touched per scan: one file re-read, the other 199 sets reused.
void BM_ScanOneTouched(benchmark::State& state) {
    ScanFolder& folder = scanFolder();
    tmz::SliceWatcher& watcher = tmz::SliceWatcher::instance();
    const std::string file = folder.presets + "/Preset 0.xml";
    // The stamp starts at an arbitrary time and grows by one second each iteration. The
    // modification time therefore always differs from the one the watcher last saw.
    time_t stamp = 1000000000;
    for (auto _ : state) {
        // Touching the file happens with timing paused, so only the scan is measured.
        state.PauseTiming();
        utimbuf times{stamp, stamp};
        ::utime(file.c_str(), &times);
        ++stamp;
        state.ResumeTiming();
        watcher.scan();
    }
}

BENCHMARK(BM_ScanUnchanged)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanOneTouched)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A setup of one polygon slice with 10,000 contour points on a circle.
constexpr int kPolygonPoints = 10000;

const std::string& polygonSetup() {
    static const std::string text = [] {
        std::string points;
        for (int i = 0; i < kPolygonPoints; ++i) {
            // The angle steps through 2π in kPolygonPoints equal parts.
            const double angle = 6.283185307179586 * i / kPolygonPoints;
            char v[96];
            std::snprintf(v, sizeof v, "<v x=\"%.6f\" y=\"%.6f\"/>", 960 + 500 * std::cos(angle),
                          540 + 500 * std::sin(angle));
            points += v;
        }
        // The circle's centre (960, 540) and radius 500 give x 460 to 1460 and y 40 to 1040. The
        // InputRect matches these bounds exactly, inside the 1920 × 1080 composition.
        return "<XmlState><ScreenSetup><CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>"
               "<screens><Screen name=\"S\"><layers><Polygon><Params name=\"Common\">"
               "<Param name=\"Name\" value=\"Circle\"/></Params><InputRect><v x=\"460\" y=\"40\"/>"
               "<v x=\"1460\" y=\"40\"/><v x=\"1460\" y=\"1040\"/><v x=\"460\" y=\"1040\"/>"
               "</InputRect><InputContour><points>" +
               points + "</points></InputContour></Polygon></layers></Screen></screens></ScreenSetup></XmlState>";
    }();
    return text;
}

// The worker's side: reading the setup into a set.
void BM_ParsePolygon(benchmark::State& state) {
    for (auto _ : state) {
        tmz::SliceSet set;
        // A parse that succeeds but yields other than one slice also counts as a failure.
        if (!set.parse(polygonSetup()) || set.slices.size() != 1) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(set.contentHash);
    }
}

// The render thread's side: the mesh floats of a rebuild (all of it but the upload).
void BM_MeshRebuildPolygon(benchmark::State& state) {
    tmz::SliceSet set;
    // Parsing happens once, before timing, so the loop measures only buildAreaMesh.
    if (!set.parse(polygonSetup())) state.SkipWithError("parse failed");
    size_t floats = 0;
    for (auto _ : state) {
        const tmz::AreaMesh mesh = tmz::buildAreaMesh(true, "", &set, 1920, 1080);
        floats = mesh.vertices.size();
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    // Dividing the float count by the floats per vertex and then by 3 vertices gives the triangle
    // count.
    state.SetLabel(std::to_string(floats / tmz::kAreaVertexFloats / 3) + " triangles");
}

BENCHMARK(BM_ParsePolygon)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshRebuildPolygon)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments the library did not consume end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The reporter records the best time of each run, which reporter.of returns by name.
    tmzbench::BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (int which = 0; which < 2; ++which) {
        const double bytes = static_cast<double>(setup(which).size());
        const std::string arg = "/" + std::to_string(which) + "/real_time";
        const double tree = reporter.of("BM_ReadXml" + arg);
        const double parse = reporter.of("BM_SliceSetParse" + arg);
        const double pugi = reporter.of("BM_Pugixml" + arg);
        // A time of 0 or less means that run was not part of this invocation, for example when
        // filtered out, so that line is skipped.
        if (tree <= 0 || parse <= 0 || pugi <= 0) continue;
        // MB/s is bytes ÷ seconds ÷ 1e6. A ratio of pugixml's time over ours above 1 means ours is
        // faster.
        std::printf("%-6s (%.1f MB): tree %.0f MB/s, full parse %.0f MB/s, pugixml %.0f MB/s; "
                    "speed ratio to pugixml: tree %.2f, full parse %.2f\n",
                    label(which), bytes / 1e6, bytes / tree / 1e6, bytes / parse / 1e6,
                    bytes / pugi / 1e6, pugi / tree, pugi / parse);
    }
    const double unchanged = reporter.of("BM_ScanUnchanged/real_time");
    const double touched = reporter.of("BM_ScanOneTouched/real_time");
    // Only the unchanged time is checked, so the touched figure prints as 0 when that run was left
    // out.
    if (unchanged > 0) {
        std::printf("scan of %d presets: nothing changed %.1f us, one touched %.1f us\n", kPresets,
                    unchanged * 1e6, touched * 1e6);
    }
    const double parsePolygon = reporter.of("BM_ParsePolygon/real_time");
    const double rebuild = reporter.of("BM_MeshRebuildPolygon/real_time");
    if (parsePolygon > 0 && rebuild > 0) {
        // Times are in seconds, so × 1e3 gives milliseconds.
        std::printf("%d-point polygon: mesh rebuild on the render thread %.3f ms, parse on the "
                    "worker %.3f ms (rebuild / parse %.4f)\n",
                    kPolygonPoints, rebuild * 1e3, parsePolygon * 1e3, rebuild / parsePolygon);
    }
    benchmark::Shutdown();
    return 0;
}
