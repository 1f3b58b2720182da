/*
 * Draws pictures with Cairo and saves them as PNG or JPEG. A generator takes the context from a
 * Canvas, builds a path with a shape helper such as circle or polygon, then calls a fill helper
 * that paints the path and clears it. The context is the shared state: a path, colour, line width
 * or font left in it carries over to the next call. Finished canvases go through Output, which
 * creates the folders, saves and records the name. pastePng reads a saved picture back, so that
 * picture must be written first.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <stdexcept>

namespace art {

namespace fs = std::filesystem;

// surface_ must stay declared before cr_ in the class, because members are initialised in
// declaration order and the context is made from the surface.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas() {
  // The context holds its own reference to the surface, so the pixels go once both are released.
  // Pointers from cr() or surface() must not be used after this.
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::savePng(const fs::path& path) const {
  cairo_surface_flush(surface_);
  if (cairo_surface_write_to_png(surface_, path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path.string());
}

void Canvas::saveJpg(const fs::path& path, int quality) const {
  // Flatten onto black: a JPEG has no alpha, and the premultiplied pixels then read as plain RGB.
  cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  cairo_t* cr = cairo_create(flat);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(flat);
  // The SDL surface borrows the pixels of flat without copying. SDL's RGB888 is a 32-bit format
  // with an unused high byte, which matches Cairo's RGB24.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(flat), width_, height_, 32,
                                                      cairo_image_surface_get_stride(flat),
                                                      SDL_PIXELFORMAT_RGB888);
  const bool ok = s && IMG_SaveJPG(s, path.c_str(), quality) == 0;
  // The wrapper goes before the pixels it points to. SDL_FreeSurface accepts null, and the throw
  // waits until both surfaces are released.
  SDL_FreeSurface(s);
  cairo_surface_destroy(flat);
  if (!ok) throw std::runtime_error("cannot write " + path.string() + ": " + SDL_GetError());
}

uint32_t Rng::next() {
  // A xorshift step: state 1 becomes 270369. Zero would map to itself for ever, which is why the
  // constructor replaces a zero seed. Changing a shift or the order changes every jittered
  // picture.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// The divisor is 2^32, so the quotient stays below 1.
double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * (next() / 4294967296.0); }

// Needs hi >= lo. For range(1, 6) the remainder is 0 to 5, giving 1 to 6; equal bounds still use
// up one draw.
int Rng::range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }

void setColor(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void fillAll(cairo_t* cr, Rgb c) {
  setColor(cr, c);
  cairo_paint(cr);
}

// Clears the path in both branches, so a zero outline cannot leak the shape into the next one. The
// stroke is centred on the edge, so half its width falls outside the shape.
static void strokeOutline(cairo_t* cr, double outline, Rgb line) {
  if (outline > 0) {
    setColor(cr, line);
    cairo_set_line_width(cr, outline);
    cairo_stroke(cr);
  } else {
    cairo_new_path(cr);
  }
}

void fillStroke(cairo_t* cr, Rgb fill, double outline, Rgb line) {
  setColor(cr, fill);
  cairo_fill_preserve(cr);
  strokeOutline(cr, outline, line);
}

// Fills the current path with a two-stop pattern (taken over) and outlines it.
static void patternFillStroke(cairo_t* cr, cairo_pattern_t* p, Rgb from, Rgb to, double outline, Rgb line) {
  cairo_pattern_add_color_stop_rgb(p, 0, from.r, from.g, from.b);
  cairo_pattern_add_color_stop_rgb(p, 1, to.r, to.g, to.b);
  // The context takes its own reference to the pattern, so the destroy below just gives up ours.
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  strokeOutline(cr, outline, line);
}

void gradientFillStroke(cairo_t* cr, double y0, Rgb top, double y1, Rgb bottom, double outline, Rgb line) {
  patternFillStroke(cr, cairo_pattern_create_linear(0, y0, 0, y1), top, bottom, outline, line);
}

void radialFillStroke(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer, double outline,
                      Rgb line) {
  patternFillStroke(cr, cairo_pattern_create_radial(cx, cy, 0, cx, cy, r), inner, outer, outline, line);
}

void polygon(cairo_t* cr, std::initializer_list<std::array<double, 2>> points) {
  // Without a current point the first cairo_line_to acts as a move, so the polygon is not joined
  // to an earlier shape and several can share one path.
  cairo_new_sub_path(cr);
  for (const auto& p : points) cairo_line_to(cr, p[0], p[1]);
  cairo_close_path(cr);
}

void framedPanel(cairo_t* cr, double w, double h, Rgb top, Rgb bottom, double inset, double radius) {
  cairo_rectangle(cr, 0, 0, w, h);
  gradientFillStroke(cr, 0, top, h, bottom, 0);
  roundedRect(cr, inset, inset, w - 2 * inset, h - 2 * inset, radius);
  setColor(cr, rgb(255, 255, 255));
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The arcs run clockwise from the top right corner, and Cairo adds the straight sides between
  // them. r should be at most half the shorter side, or the arc centres cross over.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void burst(cairo_t* cr, double cx, double cy, double inner, double outer, int points, Rng* rng) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    // Vertices alternate between outer and inner, starting with a spike pointing straight up. Six
    // points give 12 vertices, 30 degrees apart.
    double a = M_PI * i / points - M_PI / 2;
    double r = (i % 2 == 0) ? outer : inner;
    if (rng) {
      // Each vertex takes two draws, angle first, so a shared rng advances by 4 * points. A spike
      // can reach 1.1 * outer. Up to 13 points, neighbours are more than 0.24 radians apart and
      // cannot swap places.
      a += rng->uniform(-0.12, 0.12);
      r *= rng->uniform(0.85, 1.1);
    }
    cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

void shadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The unit circle and its gradient are stretched together into the ellipse. rx and ry must not
  // be zero, since Cairo rejects a scale that cannot be inverted.
  cairo_scale(cr, rx, ry);
  cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_set_source(cr, p);
  // Any path the caller left open would be filled along with this arc.
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

static void selectFont(cairo_t* cr, Font font, double size) {
  switch (font) {
    case Font::sans:
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      break;
    case Font::sansBold:
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      break;
    case Font::comic:
      cairo_select_font_face(cr, "Comic Neue", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
      break;
  }
  cairo_set_font_size(cr, size);
}

double textWidth(cairo_t* cr, const std::string& text, double size, Font font) {
  selectFont(cr, font, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

void outlinedText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb fill, Rgb line,
                  double outline, Font font, double maxWidth) {
  if (maxWidth > 0) {
    const double w = textWidth(cr, text, size, font);
    // Width grows about in step with size: 300 wide at size 40 with maxWidth 150 gives size 20.
    // The outline is not counted in the width.
    if (w > maxWidth) size *= maxWidth / w;
  }
  selectFont(cr, font, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_new_path(cr);
  // Centres the inked box, not the advance or baseline. With cy 50, height 30 and y_bearing -30
  // the baseline lands at 65.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_text_path(cr, text.c_str());
  if (outline > 0) {
    setColor(cr, line);
    cairo_set_line_width(cr, outline);
    // Stroked before the fill, which then covers the inner half, so an outline of 6 shows about 3
    // around the letters.
    cairo_stroke_preserve(cr);
  }
  setColor(cr, fill);
  cairo_fill(cr);
}

void plainText(cairo_t* cr, const std::string& text, double x, double y, double size, Rgb fill, Font font) {
  selectFont(cr, font, size);
  setColor(cr, fill);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
  // cairo_show_text leaves a current point after the text, which a later arc would draw a line
  // from.
  cairo_new_path(cr);
}

void catHead(cairo_t* cr, double cx, double cy, double r, Rgb fur, Rgb band) {
  // Ears.
  for (int side : {-1, 1}) {
    // The ears come first so that the head covers their base. Every measure is a fraction of r,
    // and the tips reach 1.15 * r above cy.
    cairo_move_to(cr, cx + side * 0.85 * r, cy - 0.25 * r);
    cairo_line_to(cr, cx + side * 0.75 * r, cy - 1.15 * r);
    cairo_line_to(cr, cx + side * 0.2 * r, cy - 0.8 * r);
    cairo_close_path(cr);
    fillStroke(cr, fur, r * 0.08);
    cairo_move_to(cr, cx + side * 0.7 * r, cy - 0.45 * r);
    cairo_line_to(cr, cx + side * 0.68 * r, cy - 0.95 * r);
    cairo_line_to(cr, cx + side * 0.35 * r, cy - 0.75 * r);
    cairo_close_path(cr);
    setColor(cr, rgb(245, 160, 170));
    cairo_fill(cr);
  }
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.88);
  circle(cr, 0, 0, r);
  // The path keeps its squashed shape after the restore, while the outline is stroked unscaled and
  // so has an even width.
  cairo_restore(cr);
  radialFillStroke(cr, cx - 0.3 * r, cy - 0.35 * r, 1.2 * r, rgb(255, 255, 255), fur, r * 0.08);
  // Headband, the fighter's mark.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.88);
  circle(cr, 0, 0, r);
  cairo_restore(cr);
  // The head path is built again because the fill consumed it. It clips the band to the face, and
  // the restore lifts the clip.
  cairo_save(cr);
  cairo_clip(cr);
  cairo_rectangle(cr, cx - r, cy - 0.62 * r, 2 * r, 0.22 * r);
  fillStroke(cr, band, r * 0.04);
  cairo_restore(cr);
  // Eyes, nose, mouth, whiskers.
  for (int side : {-1, 1}) {
    cairo_save(cr);
    cairo_translate(cr, cx + side * 0.36 * r, cy - 0.05 * r);
    cairo_scale(cr, 0.75, 1.0);
    circle(cr, 0, 0, 0.2 * r);
    cairo_restore(cr);
    fillStroke(cr, rgb(255, 255, 255), r * 0.05);
    // The pupils sit at 0.33 against 0.36 for the whites, so the eyes turn slightly inwards.
    circle(cr, cx + side * 0.33 * r, cy - 0.02 * r, 0.09 * r);
    setColor(cr, ink);
    cairo_fill(cr);
    // Determined brows.
    cairo_move_to(cr, cx + side * 0.58 * r, cy - 0.33 * r);
    cairo_line_to(cr, cx + side * 0.16 * r, cy - 0.2 * r);
    setColor(cr, ink);
    cairo_set_line_width(cr, r * 0.08);
    cairo_stroke(cr);
    // Three whiskers fan out, 0.07 * r apart at the nose and 0.16 * r at the tips. They keep the
    // ink colour set for the brow.
    for (int k = -1; k <= 1; ++k) {
      cairo_move_to(cr, cx + side * 0.3 * r, cy + 0.3 * r + k * 0.07 * r);
      cairo_line_to(cr, cx + side * 0.95 * r, cy + 0.25 * r + k * 0.16 * r);
    }
    cairo_set_line_width(cr, r * 0.025);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, cx - 0.1 * r, cy + 0.18 * r);
  cairo_line_to(cr, cx + 0.1 * r, cy + 0.18 * r);
  cairo_line_to(cr, cx, cy + 0.3 * r);
  cairo_close_path(cr);
  fillStroke(cr, rgb(240, 120, 140), r * 0.03);
  cairo_move_to(cr, cx - 0.18 * r, cy + 0.45 * r);
  cairo_curve_to(cr, cx - 0.1 * r, cy + 0.52 * r, cx, cy + 0.45 * r, cx, cy + 0.32 * r);
  cairo_curve_to(cr, cx, cy + 0.45 * r, cx + 0.1 * r, cy + 0.52 * r, cx + 0.18 * r, cy + 0.45 * r);
  setColor(cr, ink);
  cairo_set_line_width(cr, r * 0.04);
  cairo_stroke(cr);
}

void paintScaled(const Canvas& src, Canvas& dst) {
  cairo_t* cr = dst.cr();
  cairo_save(cr);
  // The axes scale separately, so a source of another shape is stretched.
  cairo_scale(cr, double(dst.width()) / src.width(), double(dst.height()) / src.height());
  cairo_set_source_surface(cr, src.surface(), 0, 0);
  // The filter belongs to the source pattern, so it must be set after the source.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_paint(cr);
  cairo_restore(cr);
}

void pastePng(cairo_t* cr, const Output& out, const std::string& name, double cx, double cy, double scale) {
  cairo_surface_t* img = cairo_image_surface_create_from_png((out.resources / name).c_str());
  // Cairo reports a failed read through the surface's status, not a null pointer, and even an
  // error surface is destroyed.
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    throw std::runtime_error("cannot read " + name + " (drawn later than its user?)");
  }
  const double w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, scale, scale);
  // The offset is in unscaled image pixels, which keeps the centre on (cx, cy): a 200 x 100 image
  // at scale 0.5 covers 100 x 50.
  cairo_set_source_surface(cr, img, -w / 2, -h / 2);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(img);
}

// Makes the parent folders, so a name may contain subfolders such as "images/dpad.png".
static fs::path prepare(const fs::path& root, const std::string& name) {
  fs::path p = root / name;
  fs::create_directories(p.parent_path());
  return p;
}

void Output::png(const Canvas& c, const std::string& name) {
  // Saving throws on failure, so the name is recorded only for a picture that was written.
  c.savePng(prepare(resources, name));
  written.push_back(name);
}

void Output::jpg(const Canvas& c, const std::string& name, int quality) {
  c.saveJpg(prepare(resources, name), quality);
  written.push_back(name);
}

void Output::serverJpg(const Canvas& c, const std::string& name, int quality) {
  c.saveJpg(prepare(serverMaps, name), quality);
  written.push_back("server-maps/" + name);
}

}  // namespace art
