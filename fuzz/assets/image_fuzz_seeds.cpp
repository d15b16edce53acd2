// Prepares the fuzz folders: image_fuzz_seeds <seed folder> <corpus folder> <sample files...>.
// Copies the sample pictures and adds animated GIFs (several disposals, partial frames, delays).
#include <filesystem>
#include <string>

#include "tests/assets/image_files.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) return 2;
    const fs::path seeds = argv[1];
    std::error_code error;
    fs::create_directories(seeds, error);
    fs::create_directories(argv[2], error);
    for (int i = 3; i < argc; ++i) {
        const fs::path sample = argv[i];
        if (!fs::copy_file(sample, seeds / sample.filename(), fs::copy_options::overwrite_existing, error)) return 1;
    }
    using tmztest::gifRect;
    const std::vector<tmztest::Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    tmztest::writeFile((seeds / "previous.gif").string(),
                       tmztest::makeGif(16, 16, palette,
                                        {gifRect(0, 0, 16, 16, 1, 10, 1), gifRect(0, 0, 8, 8, 2, 10, 3),
                                         gifRect(12, 12, 4, 4, 3, 10, 2), gifRect(4, 4, 4, 4, 1, 0, 3)}));
    tmztest::writeFile((seeds / "wide.gif").string(),
                       tmztest::makeGif(90, 3, palette, {gifRect(0, 0, 90, 3, 2, 5), gifRect(10, 1, 5, 2, 3, 0, 2)}));
    // Frames reaching past the screen are clipped; LZW data may lack its leading clear code.
    auto noClear = gifRect(0, 0, 8, 8, 2, 5);
    noClear.leadingClear = false;
    const std::vector<tmztest::GifFrame> outside = {noClear, gifRect(5, 6, 6, 4, 1, 5), gifRect(9, 0, 2, 2, 3, 5)};
    tmztest::writeFile((seeds / "outside.gif").string(), tmztest::makeGif(8, 8, palette, outside));
    return 0;
}
