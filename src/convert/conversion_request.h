// What a front end asks of a conversion: the job's settings as the user
// gave them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/paper.h"

namespace dravlin {

// How the paper of every page is chosen.
struct PaperChoice {
    enum class Kind { Auto, Named, Custom } kind = Kind::Auto;
    const NamedPaper* named = nullptr;
    CustomSize custom{};
};

// The job's settings as the user gave them; what is not given keeps the
// value of a plain one-sided A4/auto job of one copy.
struct JobOptions {
    uint16_t copies = 1;
    bool collate = false;
    uint16_t duplex = 0;  // 0 off, 2 long edge, 1 short edge
    bool manual_duplex = false;
    PaperChoice paper;
    uint8_t media = 0;
    int16_t tray = 0;
    uint8_t resolution = 0;  // 0 = 600, 1 = 1200, 2 = 2400 dpi
    bool econo = false;
    bool image_enhance = false;
    uint8_t screen = 0;
    std::optional<std::array<int8_t, 3>> gray_adjust;  // low, mid, high
    std::array<int8_t, 3> color_adjust = {0, 0, 0};
    std::optional<std::string> title;
    std::optional<std::string> owner;
    std::string printer;
    uint32_t job_id = 0;
};

}  // namespace dravlin
