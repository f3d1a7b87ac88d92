// The texts of the pipe conversation, UTF-16LE without terminator on the wire.
#pragma once

#include <cstddef>
#include <string_view>

namespace dravlin {

constexpr std::u16string_view kRenderJobStart = u"RenderJobStart";
constexpr std::u16string_view kReceiveDataOK = u"ReceiveDataOK";
constexpr std::u16string_view kRenderJobFinish = u"RenderJobFinish";
constexpr std::u16string_view kNotValid = u"this message is not valid";

// Size of the buffers into which the peer's messages are read.
constexpr size_t kReplyBufferSize = 8192;
// Largest piece of print data in one message.
constexpr size_t kMaxDataMessage = 4096;

}  // namespace dravlin
