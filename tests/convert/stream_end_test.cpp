// A print stream cut anywhere, as dravlin's end or a stop signal cuts it,
// and ended from where the stream follower stands: the printer gets a
// whole job, with the image being sent completed by white rows.
#include "convert/stream_end.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "pxlinspect/pxl_job.h"
#include "support/job_run.h"

namespace dravlin {
namespace {

const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

// The sample's stream as dravlin sends it, made as `env` chooses.
std::string sample_stream(const std::vector<std::string>& env) {
    test::JobFolder folder;
    JobSettings job;
    job.pages = {test::a4_page(), test::a4_page()};
    const test::JobRun run = test::run_job(folder, kSample, job, {}, env);
    EXPECT_TRUE(run.peer.finished);
    return run.peer.stream();
}

pxlinspect::Job check(const std::string& stream, bool keep_pixels = false) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    return pxlinspect::check_job(bytes, pxlinspect::read_stream(bytes), keep_pixels);
}

TEST(StreamEnd, AStreamCutAnywhereEndsAsAWholeJob) {
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{}, std::vector<std::string>{"DRAVLIN_COMPRESSION=deltarow"}}) {
        SCOPED_TRACE(testing::PrintToString(env));
        const std::string stream = sample_stream(env);
        ASSERT_FALSE(check(stream).error);
        size_t in_images = 0;
        // Every few bytes through the header and the first items, then
        // points spread over the pages.
        const size_t spread = stream.size() / 97 + 1;
        for (size_t cut = 1; cut < stream.size(); cut += cut < 4096 ? 61 : spread) {
            SCOPED_TRACE(cut);
            PageCounter follower;
            follower.feed(std::string_view(stream).substr(0, cut));
            ASSERT_LE(follower.whole(), cut);
            const StreamFrame& frame = follower.frame();
            const std::string ended = stream.substr(0, follower.whole()) + stream_ending(frame);
            if (!frame.pclxl) {
                // Still in the PJL header: its whole lines and the trailer.
                EXPECT_EQ(ended.substr(follower.whole()), pjl_trailer());
                continue;
            }
            const pxlinspect::Job job = check(ended, frame.image);
            ASSERT_FALSE(job.error) << job.error->offset << ": " << job.error->message;
            EXPECT_LE(job.pages.size(), 2u);
            if (!frame.image) continue;
            // The rows the image still missed are white.
            ++in_images;
            const pxlinspect::Image& image = job.pages.back().images.back();
            ASSERT_EQ(image.pixels.size(), size_t{image.width} * image.height);
            for (size_t at = size_t{frame.image_rows} * image.width; at < image.pixels.size(); ++at)
                ASSERT_EQ(image.pixels[at], 255) << "pixel " << at;
        }
        EXPECT_GT(in_images, 10u);
    }
}

// A stream that never reached its PCL XL part, or is past its session,
// ends with the PJL trailer alone.
TEST(StreamEnd, WithoutASessionOnlyTheTrailerIsSent) {
    EXPECT_EQ(stream_ending({}), std::string("\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X"));
    StreamFrame ended_session;
    ended_session.pclxl = true;
    ended_session.session_ended = true;
    EXPECT_EQ(stream_ending(ended_session), pjl_trailer());
}

}  // namespace
}  // namespace dravlin
