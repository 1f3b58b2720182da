#include "tools/fighter/sheets.h"

#include <cairo.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "tools/fighter/explosion_art.h"
#include "tools/fighter/guy_art.h"
#include "tools/fighter/layout.h"
#include "tools/fighter/rig.h"
#include "tools/fighter/sequences.h"

namespace fighterart {
namespace {


bool writeTable(const std::string& path, const std::string& image, const Grid& g, const std::vector<std::string>& names) {
    std::ostringstream o;
    o << "// Frame rectangles of " << image << ", written by kolvane-fighter-art; do not edit.\n";
    o << "inline constexpr int sheetWidth = " << g.width() << ";\n";
    o << "inline constexpr int sheetHeight = " << g.height() << ";\n";
    o << "inline constexpr platform::SheetFrame frames[] = {\n";
    for (int i = 0; i < g.count; ++i) {
        o << "    {" << g.x(i) << ", " << g.y(i) << ", " << g.frameWidth << ", " << g.frameHeight << ", 0, 0, " << g.frameWidth
          << ", " << g.frameHeight << "},\n";
    }
    o << "};\n";
    if (!names.empty()) {
        o << "inline constexpr FrameName frameIndex[] = {\n";
        for (size_t i = 0; i < names.size(); ++i) o << "    {\"" << names[i] << "\", " << i + 1 << "},\n";
        o << "};\n";
    }
    std::ofstream f(path, std::ios::binary);
    f << o.str();
    return bool(f);
}

// Draws every frame of a grid, each clipped to its own cell with the origin at the cell's centre.
bool writeSheet(const std::string& png, const Grid& g, const std::function<void(cairo_t*, int)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.width(), g.height());
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < g.count; ++i) {
        cairo_save(cr);
        cairo_translate(cr, g.x(i), g.y(i));
        cairo_rectangle(cr, 0, 0, g.frameWidth, g.frameHeight);
        cairo_clip(cr);
        cairo_translate(cr, g.frameWidth / 2.0, g.frameHeight / 2.0);
        draw(cr, i);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool fighterSheet(int sheet, const std::string& images, const std::string& generated) {
    auto frames = sheetFrames(sheet);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]) {
            std::cerr << "sheet " << sheet << ": no sequence uses frame " << i + 1 << "\n";
            return false;
        }
    }
    const Grid g{fighterFrameWidth, fighterFrameHeight, fighterColumns, int(frames.size())};
    std::string name = "cat" + std::to_string(sheet);
    bool ok = writeSheet(images + "/" + name + ".png", g, [&](cairo_t* cr, int i) {
        const FrameUse& use = *frames[i];
        drawFighter(cr, poseAt(*use.sequence, use.index), use.sequence->weapon);
    });
    return ok && writeTable(generated + "/" + name + "_frames.inc", "images/" + name + ".png", g, {});
}

bool explosionSheet(const std::string& images, const std::string& generated) {
    const Grid g{explosionFrameSize, explosionFrameSize, 5, explosionFrames};
    return writeSheet(images + "/explosion.png", g, drawExplosion) &&
           writeTable(generated + "/explosion_frames.inc", "images/explosion.png", g, {});
}

bool guySheet(const std::string& images, const std::string& generated) {
    auto frames = guyFrames();
    const Grid g{guyFrameSize, guyFrameSize, guySheetWidth / guyFrameSize, int(frames.size()), guySheetHeight};
    std::vector<std::string> names;
    for (const auto& f : frames) names.push_back(f.name);
    bool ok = writeSheet(images + "/guy.png", g, [&](cairo_t* cr, int i) {
        cairo_translate(cr, 0, 2);
        cairo_scale(cr, 0.29, 0.29);
        drawFighter(cr, frames[i].pose, frames[i].weapon);
    });
    return ok && writeTable(generated + "/guy_frames.inc", "images/guy.png", g, names);
}

}  // namespace

bool writeAllSheets(const std::string& images, const std::string& generated) {
    return fighterSheet(1, images, generated) && fighterSheet(2, images, generated) &&
           explosionSheet(images, generated) && guySheet(images, generated);
}

}  // namespace fighterart

