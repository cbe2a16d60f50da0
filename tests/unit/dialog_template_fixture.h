// The main dialog's 16-bit template, built from its table: a 32-byte header
// and twelve control records, 325 bytes in all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/little_endian.h"

namespace dialog_fixture {

struct ControlRow {
    uint16_t id;
    uint8_t classByte;  // 0x80 button, 0x81 edit, 0x82 static
    uint16_t x, y, cx, cy;
    uint32_t style;
    const char* text;
};

// Template order, which is the tab order.
inline const std::vector<ControlRow>& Controls() {
    static const std::vector<ControlRow> rows = {
        {101, 0x82, 6, 6, 162, 19, 0x50020000, ""},
        {105, 0x82, 6, 27, 74, 8, 0x50020000, "Unzip To &Directory: "},
        {106, 0x81, 6, 39, 162, 12, 0x50810080, ""},
        {102, 0x80, 6, 56, 161, 10, 0x50010003, "&Overwrite Files Without Prompting"},
        {111, 0x80, 6, 70, 166, 10, 0x50010003, ""},
        {1, 0x80, 174, 6, 50, 14, 0x50010001, "&Unzip"},
        {113, 0x80, 174, 24, 50, 14, 0x50010000, "Run &Orvane"},
        {2, 0x80, 174, 42, 50, 14, 0x50010000, "&Close"},
        {104, 0x80, 174, 78, 50, 14, 0x50010000, "&Help"},
        {112, 0x80, 174, 60, 50, 14, 0x50010000, "&About"},
        {103, 0x82, 17, 82, 153, 8, 0x50020000, ""},
        {109, 0x82, 0, 100, 230, 8, 0x50020001, ""},
    };
    return rows;
}


inline void PutString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

inline std::vector<uint8_t> MainDialogTemplate() {
    std::vector<uint8_t> out;
    Append32(out, 0x90C800C4);
    out.push_back(static_cast<uint8_t>(Controls().size()));
    Append16(out, 94);
    Append16(out, 23);
    Append16(out, 230);
    Append16(out, 114);
    out.push_back(0);  // no menu
    out.push_back(0);  // the standard dialog class
    out.push_back(0);  // empty caption
    Append16(out, 8);
    PutString(out, "MS Sans Serif");
    for (const ControlRow& row : Controls()) {
        Append16(out, row.x);
        Append16(out, row.y);
        Append16(out, row.cx);
        Append16(out, row.cy);
        Append16(out, row.id);
        Append32(out, row.style);
        out.push_back(row.classByte);
        PutString(out, row.text);
        out.push_back(0);  // no creation data
    }
    return out;
}

}  // namespace dialog_fixture
