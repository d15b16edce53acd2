// Peak memory of single loads, measured as the growth of the peak resident set of a fresh
// child process that does nothing else.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "assets/image.h"
#include "assets/image_codec.h"
#include "tests/assets/image_files.h"

namespace {

using tmztest::gifRect;
using tmztest::makeGif;

// Kilobytes by which the child's peak resident set grew while `work` ran.
long peakGrowthKb(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        work();
        getrusage(RUSAGE_SELF, &after);
        const long growth = after.ru_maxrss - before.ru_maxrss;
        const bool sent = write(fds[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    long growth = -1;
    const bool got = read(fds[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return growth;
}

void expectFailure(const std::vector<uint8_t>& file, const char* error) {
    auto image = tmz::decodeImage(file.data(), file.size(), "header", tmz::kImageMaxSide, tmz::kImageFrameBudget,
                                  tmz::kImageDecodeBudget);
    if (image->ok || image->error != error) _exit(2);
}

TEST(ImageMemory, TinyOversizedHeadersStaySmall) {
    // A few dozen bytes each, declaring pictures of 16 GiB and more.
    const auto tga = tmztest::makeTga(65535, 65535, {});
    const auto png = tmztest::makePngHeader(60000, 60000);
    const auto gif = makeGif(65535, 65535, {{255, 0, 0}}, {gifRect(0, 0, 1, 1, 0)});
    const auto truncated = tmztest::makeTga(16000, 14000, {});  // 900 MB, within the budget
    const long growth = peakGrowthKb([&] {
        expectFailure(tga, "image too large");
        expectFailure(truncated, "truncated file");
        expectFailure(png, "image too large");
        expectFailure(gif, "bad gif");
    });
    ASSERT_GE(growth, 0) << "the child failed";
    EXPECT_LT(growth, 16 * 1024);
}

TEST(ImageMemory, AnimationPastTheCapIsNeverHeld) {
    // 300 frames of 1000 x 1000 are 1.2 GB decoded; a 16 MiB frame budget keeps 4 of them and
    // the frames after those are never decoded.
    std::vector<tmztest::GifFrame> frames;
    for (int i = 0; i < 300; ++i) frames.push_back(gifRect(i, i, 1, 1, static_cast<uint8_t>(i % 2)));
    const auto file = makeGif(1000, 1000, {{255, 0, 0}, {0, 0, 255}}, frames);
    const uint64_t keep = 16u << 20;
    const long growth = peakGrowthKb([&] {
        auto image = tmz::decodeImage(file.data(), file.size(), "anim", tmz::kImageMaxSide, keep,
                                      tmz::kImageDecodeBudget);
        if (!image->ok || image->frames.size() != 4) _exit(2);
    });
    ASSERT_GE(growth, 0) << "the child failed";
    // Kept frames (16 MB) plus the decoder's canvas (9 MB) plus slack.
    EXPECT_LT(growth, 96 * 1024);
}

}  // namespace
