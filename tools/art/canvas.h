// Drawing helpers shared by the picture generators: a Cairo canvas that saves itself as PNG or
// JPEG, colours, outlined shapes, gradients and outlined text.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <filesystem>
#include <string>
#include <vector>

namespace art {

struct Rgb {
  double r, g, b;
};

// A colour from 0-255 components.
constexpr Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// Outline colour and width used by every cartoon shape.
inline constexpr Rgb ink = rgb(28, 22, 30);

// An ARGB canvas; transparent when made.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Writes the canvas; throws std::runtime_error on failure. JPEG drops the alpha channel.
  void savePng(const std::filesystem::path& path) const;
  void saveJpg(const std::filesystem::path& path, int quality = 90) const;

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// A small deterministic generator (fixed seed per picture), so builds repeat byte for byte.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t next();
  double uniform(double lo, double hi);  // [lo, hi)
  int range(int lo, int hi);             // lo..hi, both included
 private:
  uint32_t state_;
};

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0);
void fillAll(cairo_t* cr, Rgb c);

// Fills the current path with `fill` and strokes it with the ink outline; the path is consumed.
void fillStroke(cairo_t* cr, Rgb fill, double outline = 4.0, Rgb line = ink);
// Fills the current path with a vertical gradient from `top` (at y0) to `bottom` (at y1) and
// outlines it.
void gradientFillStroke(cairo_t* cr, double y0, Rgb top, double y1, Rgb bottom, double outline = 4.0,
                        Rgb line = ink);
// Fills the current path with a radial gradient (light spot at cx, cy) and outlines it.
void radialFillStroke(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer,
                      double outline = 4.0, Rgb line = ink);

// A closed polygon through the points.
void polygon(cairo_t* cr, std::initializer_list<std::array<double, 2>> points);
// A whole-canvas panel: a vertical gradient with a white rounded frame inset by `inset`.
void framedPanel(cairo_t* cr, double w, double h, Rgb top, Rgb bottom, double inset, double radius);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A star or comic burst: `points` spikes between radius `inner` and `outer`, jittered by rng.
void burst(cairo_t* cr, double cx, double cy, double inner, double outer, int points, Rng* rng = nullptr);
void circle(cairo_t* cr, double cx, double cy, double r);
// Soft ellipse shadow.
void shadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha = 0.3);

enum class Font { sans, sansBold, comic };

// Text centred on (cx, cy) with a thick outline; fits it into maxWidth by shrinking if needed.
void outlinedText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgb fill,
                  Rgb line = ink, double outline = 6.0, Font font = Font::sansBold, double maxWidth = 0);
// Plain text with its left edge at x and its baseline at y.
void plainText(cairo_t* cr, const std::string& text, double x, double y, double size, Rgb fill,
               Font font = Font::sans);
// Width of a text in the font and size.
double textWidth(cairo_t* cr, const std::string& text, double size, Font font);

// A cartoon cat head (the fighters' look) centred on (cx, cy) of radius r.
void catHead(cairo_t* cr, double cx, double cy, double r, Rgb fur, Rgb band);

// Draws `src` scaled to fill the whole canvas (used for thumbnails).
void paintScaled(const Canvas& src, Canvas& dst);

// Map thumbnails and their placeholder: 4:3 like the arena, and at most 100 high, because the vote
// count is drawn from the thumbnail's centre 50 down and must fall under the picture.
inline constexpr int thumbWidth = 132, thumbHeight = 99;

// A list of written files, relative to the output root; printed at the end.
struct Output {
  std::filesystem::path resources;  // <build>/resources
  std::filesystem::path serverMaps; // <build>/server-maps
  std::vector<std::string> written;
  void png(const Canvas& c, const std::string& name);
  void jpg(const Canvas& c, const std::string& name, int quality = 90);
  void serverJpg(const Canvas& c, const std::string& name, int quality = 90);
};

// Draws a picture written earlier in this run centred on (cx, cy), scaled by `scale`.
void pastePng(cairo_t* cr, const Output& out, const std::string& name, double cx, double cy, double scale = 1.0);

// The groups of pictures, one source file each.
void drawHud(Output& out);
void drawItems(Output& out);
void drawResults(Output& out);
void drawScreens(Output& out);
void drawMaps(Output& out);

}  // namespace art
