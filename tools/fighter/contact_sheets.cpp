// Lays every sequence of the fighter sheets out as a labelled strip, one PNG per sheet, so that the
// art can be looked at; also the blast's frames over its sensor circle.
// Usage: kolvane-contact-sheet-tool <images dir> <output dir>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <iostream>
#include <string>

#include "tools/fighter/explosion_art.h"
#include "tools/fighter/layout.h"
#include "tools/fighter/sequences.h"

using namespace fighterart;

namespace {

constexpr double scale = 0.6;
constexpr int gap = 6, labelHeight = 22, numberHeight = 14, margin = 12, perRow = 12;

void text(cairo_t* cr, double x, double y, double size, const std::string& s, bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
}

// One frame of a sheet, scaled, over a plain cell with the body circle (radius 70), the centre
// and the shadow (80 x 50 at the sprite's y + height / 2) marked.
void cell(cairo_t* cr, cairo_surface_t* sheet, const Grid& g, int frame, double x, double y) {
    const double w = g.frameWidth * scale, h = g.frameHeight * scale;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source_rgb(cr, 0.86, 0.90, 0.93);
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    const double cx = x + w / 2, cy = y + h / 2;
    cairo_save(cr);
    cairo_translate(cr, cx, cy + h / 2);
    cairo_scale(cr, 40 * scale, 25 * scale);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, sheet, -g.x(frame - 1), -g.y(frame - 1));
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0.1, 0.3, 0.9, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_arc(cr, cx, cy, 70 * scale, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - 5, cy);
    cairo_line_to(cr, cx + 5, cy);
    cairo_move_to(cr, cx, cy - 5);
    cairo_line_to(cr, cx, cy + 5);
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, x + 2, y + h + numberHeight - 3, 11, std::to_string(frame));
}

bool fighterContactSheet(int sheetNo, const std::string& images, const std::string& out) {
    const std::string name = "cat" + std::to_string(sheetNo) + ".png";
    cairo_surface_t* sheet = cairo_image_surface_create_from_png((images + "/" + name).c_str());
    if (cairo_surface_status(sheet) != CAIRO_STATUS_SUCCESS) {
        std::cerr << "cannot read " << images << "/" << name << "\n";
        return false;
    }
    const Grid g{fighterFrameWidth, fighterFrameHeight, fighterColumns, 0};
    const double w = g.frameWidth * scale, h = g.frameHeight * scale;
    const double stripHeight = labelHeight + h + numberHeight + gap;
    int rows = 0;
    for (const auto& s : sequences())
        if (s.sheet == sheetNo) rows += (s.count + perRow - 1) / perRow;
    const int width = int(2 * margin + perRow * (w + gap));
    const int height = int(2 * margin + rows * stripHeight + labelHeight);
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, margin, margin + 14, 16, "images/" + name + ": every sequence, art facing left", true);
    double y = margin + labelHeight;
    for (const auto& s : sequences()) {
        if (s.sheet != sheetNo) continue;
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, margin, y + 16, 15, s.name, true);
        text(cr, margin + 170, y + 16, 12,
             "frames " + std::to_string(s.first) + "-" + std::to_string(s.first + s.count - 1) + ", " +
                 std::to_string(s.ms) + " ms, " + (s.loops ? "loops" : "once"));
        for (int i = 0; i < s.count; ++i) {
            double x = margin + (i % perRow) * (w + gap);
            double top = y + labelHeight + (i / perRow) * stripHeight;
            cell(cr, sheet, g, s.first + i, x, top);
        }
        y += stripHeight * ((s.count + perRow - 1) / perRow);
    }
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(page, (out + "/" + name).c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page);
    cairo_surface_destroy(sheet);
    return ok;
}

// The blast drawn as the game shows it (scale 1.6) over its sensor circle of radius 170.
bool explosionContactSheet(const std::string& images, const std::string& out) {
    cairo_surface_t* sheet = cairo_image_surface_create_from_png((images + "/explosion.png").c_str());
    if (cairo_surface_status(sheet) != CAIRO_STATUS_SUCCESS) return false;
    const Grid g{explosionFrameSize, explosionFrameSize, 5, explosionFrames};
    const double shown = 1.6 * 0.5, cellSize = explosionFrameSize * shown;
    const int width = int(2 * margin + 5 * (cellSize + gap)), height = int(2 * margin + 2 * (cellSize + gap) + labelHeight);
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, margin, margin + 14, 14, "images/explosion.png at scale 1.6 (shown at half size); blue: sensor radius 170", true);
    for (int i = 0; i < explosionFrames; ++i) {
        double x = margin + (i % 5) * (cellSize + gap), y = margin + labelHeight + (i / 5) * (cellSize + gap);
        cairo_save(cr);
        cairo_rectangle(cr, x, y, cellSize, cellSize);
        cairo_set_source_rgb(cr, 0.55, 0.62, 0.55);
        cairo_fill_preserve(cr);
        cairo_clip(cr);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, shown, shown);
        cairo_set_source_surface(cr, sheet, -g.x(i), -g.y(i));
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_arc(cr, x + cellSize / 2, y + cellSize / 2, 170 * 0.5, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.9);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        text(cr, x + 4, y + 14, 12, std::to_string(i + 1));
    }
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(page, (out + "/explosion.png").c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(page);
    cairo_surface_destroy(sheet);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kolvane-contact-sheet-tool <images dir> <output dir>\n";
        return 2;
    }
    bool ok = fighterContactSheet(1, argv[1], argv[2]) && fighterContactSheet(2, argv[1], argv[2]) &&
              explosionContactSheet(argv[1], argv[2]);
    // The labels' font caches: freed so leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return ok ? 0 : 1;
}
