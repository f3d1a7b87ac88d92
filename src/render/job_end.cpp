/*
 * Ends a job in one of four ways, all of which finish in ReleaseJob. The recording flag is cleared
 * before any closing bytes are sent, so they stay out of the collate file. A session that was
 * begun is closed while the pipe is still open, since its last bytes travel through it.
 */
#include "render/job_end.h"

#include <cstdio>

#include "jobinfo/info_loader.h"
#include "jobinfo/job_info.h"
#include "pclxl/session.h"
#include "pjl/pjl_header.h"
#include "platform/message_pipe.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "render/collate.h"
#include "render/color_library.h"
#include "render/program_folder.h"
#include "sink/pipe_messages.h"
#include "sink/print_sink.h"
#include "sink/sink.h"

namespace dravlin {

void ReleaseJob() {
    platform::pipe_close(g_hPipe);
    // The sink and PeerIsGone read this global, so it must not keep pointing at the closed pipe.
    g_hPipe = nullptr;
    ReleasePageInfo();
    ReleaseFMTER();
}

static void close_session() {
    PCLXL_CloseDataSource();
    PCLXL_EndSession(printJobInfo.szDocName);
}

int32_t EndJob(std::unique_ptr<raster::XpsDocument>& document, bool jobBegun) {
    g_bWriteToFile = 0;
    if (jobBegun) close_session();
    document.reset();
    // The length is in bytes, two for each UTF-16 unit: 15 units make 30. It has to go out before
    // ReleaseJob closes the pipe.
    const int32_t result =
        sink_write(kRenderJobFinish.data(), static_cast<int32_t>(kRenderJobFinish.size() * 2)) != 0
            ? 1
            : 0;
    ReleaseJob();
    return result;
}

int32_t CancelJob() {
    char16_t script[platform::kPathCapacity];
    if (beside_program(script, platform::kPathCapacity, u"delete.sh")) platform::shell_run_script(script);
    g_bWriteToFile = 0;
    DiscardCollateFile();
    ReleaseJob();
    return 0;
}

int32_t LeaveJob() {
    g_bWriteToFile = 0;
    DiscardCollateFile();
    ReleaseJob();
    return 0;
}

int32_t AbandonJob(std::unique_ptr<raster::XpsDocument>& document, bool jobBegun,
                   const std::string& reason) {
    std::fprintf(stderr, "dravlin: %s\n", reason.c_str());
    g_bWriteToFile = 0;
    DiscardCollateFile();
    if (jobBegun) close_session();
    document.reset();
    ReleaseJob();
    return 0;
}

}  // namespace dravlin
