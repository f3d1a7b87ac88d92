// The texts of the pipe conversation, UTF-16LE without terminator on the wire.
#pragma once

#include <bit>
#include <cstddef>
#include <string_view>

namespace dravlin {

// The texts below are compared with and sent as their in-memory bytes.
static_assert(std::endian::native == std::endian::little);

constexpr std::u16string_view kRenderJobStart = u"RenderJobStart";
constexpr std::u16string_view kReceiveDataOK = u"ReceiveDataOK";
constexpr std::u16string_view kRenderJobFinish = u"RenderJobFinish";
constexpr std::u16string_view kNotValid = u"this message is not valid";

// Size of the buffers into which the peer's messages are read.
constexpr size_t kReplyBufferSize = 8192;
// Largest piece of print data in one message.
constexpr size_t kMaxDataMessage = 4096;

}  // namespace dravlin
