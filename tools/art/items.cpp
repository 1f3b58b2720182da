// Items lying on the arena (also the held power-up's icon and the dropped weapon), the bullet,
// the tornado and the comic hit words.
#include <cmath>

#include "canvas.h"

namespace art {

namespace {

// Draws the pickups, the bullet, the tornado and the hit words as vector shapes and saves them as
// PNG files. drawItems is the way in: it runs the helpers one after another, and each picture gets
// its own canvas, is painted from back to front and goes to the shared Output. The funnel shape is
// kept apart so that the small pickup and the large roaming tornado can share it. The instructions
// screen pastes several of these pictures again, so drawItems must run before drawScreens.
const Rgb metal = rgb(90, 100, 115);
const Rgb metalLight = rgb(190, 200, 215);
const Rgb wood = rgb(150, 90, 40);
const Rgb woodLight = rgb(215, 150, 80);

// Weapons point left: the fighters' art faces left and holds them that way.
void gun(Output& out) {
  Canvas c(96, 48);
  cairo_t* cr = c.cr();
  // Stock.
  polygon(cr, {{66, 14}, {92, 12}, {92, 34}, {70, 28}});
  gradientFillStroke(cr, 12, woodLight, 34, wood, 3);
  // Body and barrel.
  roundedRect(cr, 26, 10, 46, 16, 4);
  gradientFillStroke(cr, 10, metalLight, 26, metal, 3);
  cairo_rectangle(cr, 4, 14, 24, 7);
  gradientFillStroke(cr, 14, metalLight, 21, metal, 3);
  cairo_rectangle(cr, 2, 12, 5, 11);
  fillStroke(cr, metal, 2.5);
  // Magazine and grip.
  polygon(cr, {{40, 26}, {50, 26}, {46, 44}, {36, 42}});
  fillStroke(cr, rgb(60, 65, 75), 3);
  polygon(cr, {{58, 26}, {68, 26}, {70, 40}, {61, 40}});
  gradientFillStroke(cr, 26, woodLight, 40, wood, 3);
  // Sight.
  cairo_rectangle(cr, 32, 6, 8, 5);
  fillStroke(cr, metal, 2);
  out.png(c, "images/gun.png");
}

void pistol(Output& out) {
  Canvas c(64, 44);
  cairo_t* cr = c.cr();
  roundedRect(cr, 4, 8, 54, 14, 4);
  gradientFillStroke(cr, 8, metalLight, 22, metal, 3);
  polygon(cr, {{38, 20}, {56, 20}, {60, 40}, {44, 40}});
  gradientFillStroke(cr, 20, rgb(110, 80, 60), 40, rgb(60, 40, 30), 3);
  // With y pointing down, the arc from 0 to pi is the lower half: it runs from (42, 24) through
  // (36, 30) to (30, 24) and makes the trigger guard.
  cairo_arc(cr, 36, 24, 6, 0, M_PI);
  setColor(cr, ink);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_rectangle(cr, 6, 5, 5, 4);
  fillStroke(cr, metal, 2);
  out.png(c, "images/pistol.png");
}

void stick(Output& out) {
  Canvas c(100, 28);
  cairo_t* cr = c.cr();
  cairo_save(cr);
  // With the origin at the canvas centre the stick tilts about its middle. The left end sinks by
  // 46 * sin(0.12), about 5.5 pixels, which with half the thickness and the outline still fits the
  // 14 pixels available.
  cairo_translate(cr, 50, 14);
  cairo_rotate(cr, -0.12);
  roundedRect(cr, -46, -6, 92, 12, 6);
  gradientFillStroke(cr, -6, woodLight, 6, wood, 3);
  // Grip tape.
  for (int i = 0; i < 4; ++i) {
    // The bands start at 24, 29, 34 and 39, so the last ends at 42, short of the stick's end at
    // 46.
    cairo_rectangle(cr, 24 + i * 5, -6, 3, 12);
    setColor(cr, rgb(40, 40, 50));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  out.png(c, "images/stick.png");
}

void bomb(Output& out) {
  Canvas c(64, 64);
  cairo_t* cr = c.cr();
  circle(cr, 30, 38, 23);
  radialFillStroke(cr, 22, 30, 30, rgb(120, 125, 140), rgb(20, 20, 28), 3);
  cairo_rectangle(cr, 34, 12, 12, 9);
  fillStroke(cr, rgb(90, 95, 105), 3);
  cairo_move_to(cr, 41, 12);
  cairo_curve_to(cr, 44, 4, 52, 6, 54, 10);
  setColor(cr, rgb(160, 110, 60));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // The spark comes after the fuse so that it covers the fuse's end at (54, 10).
  burst(cr, 55, 9, 3, 8, 6);
  fillStroke(cr, rgb(255, 210, 40), 1.5, rgb(230, 80, 20));
  circle(cr, 22, 30, 5);
  setColor(cr, rgb(255, 255, 255), 0.7);
  cairo_fill(cr);
  out.png(c, "images/bomb.png");
}

void aid(Output& out) {
  Canvas c(64, 64);
  cairo_t* cr = c.cr();
  // The handle reaches down to y 18 but the case starts at 14; painting the case second hides the
  // handle's lower edge.
  roundedRect(cr, 22, 6, 20, 12, 4);
  setColor(cr, ink);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  roundedRect(cr, 4, 14, 56, 44, 8);
  gradientFillStroke(cr, 14, rgb(120, 220, 120), 58, rgb(20, 130, 50), 3);
  // Both bars go into one path and are filled once. An outline here would also run through the
  // middle of the cross, hence the width of 0.
  cairo_rectangle(cr, 26, 22, 12, 28);
  cairo_rectangle(cr, 18, 30, 28, 12);
  fillStroke(cr, rgb(255, 255, 255), 0);
  out.png(c, "images/aid.png");
}

// Shown 1 across and 2 down on the arena, so it is drawn squashed to half height.
void light(Output& out) {
  Canvas c(64, 48);
  cairo_t* cr = c.cr();
  cairo_save(cr);
  // Inside this scale y counts double: the circle's centre at 48 lands on pixel row 24, and the
  // bolt's 6 to 90 becomes 3 to 45.
  cairo_scale(cr, 1.0, 0.5);
  circle(cr, 32, 48, 30);
  cairo_pattern_t* glow = cairo_pattern_create_radial(32, 48, 4, 32, 48, 30);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 0.7, 0.9);
  cairo_pattern_add_color_stop_rgba(glow, 1, 0.4, 0.6, 1, 0.0);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  polygon(cr, {{38, 6}, {16, 52}, {30, 52}, {22, 90}, {48, 40}, {34, 40}, {44, 6}});
  cairo_restore(cr);
  // The path survives the restore in pixel positions, so the gradient uses 3 to 45 and the outline
  // keeps an even width instead of being squashed with the shape.
  gradientFillStroke(cr, 3, rgb(255, 255, 200), 45, rgb(255, 200, 0), 3);
  out.png(c, "images/light.png");
}

// The funnel of a tornado in `w` x `h`: a wavy cone, its open top and swirl bands.
void funnel(cairo_t* cr, double w, double h, double outline) {
  const double top = h * 0.1, foot = h * 0.92;
  // The square makes the cone flare towards the top: at width 160 the half width is 12.8 at the
  // foot, 28.8 halfway up and 76.8 at the top.
  auto half = [&](double t) { return w * (0.08 + 0.4 * t * t); };  // t: 0 at the foot, 1 at the top
  auto centre = [&](double t) { return w / 2 + std::sin(t * 4.0) * w * 0.05; };
  const int steps = 24;
  cairo_new_path(cr);
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    cairo_line_to(cr, centre(t) - half(t), foot - (foot - top) * t);
  }
  // The right side is walked back down from the top, so the outline closes at the foot without
  // crossing itself.
  for (int i = steps; i >= 0; --i) {
    const double t = double(i) / steps;
    cairo_line_to(cr, centre(t) + half(t), foot - (foot - top) * t);
  }
  cairo_close_path(cr);
  gradientFillStroke(cr, top, rgb(235, 240, 250), foot, rgb(150, 160, 185), outline, rgb(70, 80, 100));
  cairo_save(cr);
  cairo_translate(cr, centre(1), top);
  // A unit circle is stretched into the rim's ellipse. The restore comes before the stroke, or the
  // outline would be stretched by the same factors.
  cairo_scale(cr, half(1), h * 0.06);
  circle(cr, 0, 0, 1);
  cairo_restore(cr);
  radialFillStroke(cr, centre(1), top, half(1), rgb(120, 130, 155), rgb(200, 208, 225), outline, rgb(70, 80, 100));
  setColor(cr, rgb(100, 110, 135), 0.85);
  cairo_set_line_width(cr, outline * 0.7);
  for (int i = 1; i < 6; ++i) {
    // Runs from 5/6 down to 1/6, so neither the rim nor the very tip gets a band.
    const double t = 1.0 - i / 6.0;
    const double y = foot - (foot - top) * t, x = centre(t), r = half(t);
    cairo_move_to(cr, x - r * 0.95, y - h * 0.02);
    cairo_curve_to(cr, x - r * 0.4, y + h * 0.04, x + r * 0.4, y + h * 0.04, x + r * 0.95, y - h * 0.03);
    cairo_stroke(cr);
  }
}

// Shown 2 across and 3 down on the arena.
void tornadoItem(Output& out) {
  Canvas c(48, 40);
  funnel(c.cr(), 48, 40, 1.5);
  out.png(c, "images/tornado.png");
}

void tornadoRoaming(Output& out) {
  Canvas c(160, 190);
  cairo_t* cr = c.cr();
  shadow(cr, 80, 176, 46, 12, 0.35);
  // The fixed seed keeps the dust the same from run to run. The funnel is painted afterwards and
  // hides the pieces behind it.
  Rng rng(77);
  for (int i = 0; i < 14; ++i) {  // flying dust and debris at the foot
    circle(cr, rng.uniform(40, 120), rng.uniform(150, 182), rng.uniform(3, 8));
    setColor(cr, rgb(170, 150, 120), 0.7);
    cairo_fill(cr);
  }
  funnel(cr, 160, 190, 3);
  out.png(c, "images/tornado2.png");
}

// Points right: a bullet that flies left is mirrored by the game.
void bullet(Output& out) {
  Canvas c(28, 12);
  cairo_t* cr = c.cr();
  cairo_move_to(cr, 2, 3);
  cairo_line_to(cr, 16, 3);
  cairo_curve_to(cr, 23, 3, 26, 5, 26, 6);
  cairo_curve_to(cr, 26, 7, 23, 9, 16, 9);
  cairo_line_to(cr, 2, 9);
  cairo_close_path(cr);
  gradientFillStroke(cr, 3, rgb(255, 230, 140), 9, rgb(200, 140, 30), 1.5);
  cairo_rectangle(cr, 2, 3, 6, 6);
  fillStroke(cr, rgb(180, 110, 40), 1.5);
  out.png(c, "images/bullet.png");
}

// A comic burst with its word, slightly tilted.
void hitWord(Output& out, const std::string& word, const std::string& name, int w, int h, Rgb outer,
             Rgb inner, Rgb letters, uint32_t seed) {
  Canvas c(w, h);
  cairo_t* cr = c.cr();
  // Both bursts draw from this one generator in turn, so changing the first burst's use of it also
  // changes the second's shape.
  Rng rng(seed);
  cairo_save(cr);
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_scale(cr, w / 2.0, h / 2.0);
  burst(cr, 0, 0, 0.72, 0.98, 14, &rng);
  // The burst was laid out in units of half the canvas, which stretches it to any `w` x `h`.
  // Restoring first keeps the 4 pixel outline from being stretched too.
  cairo_restore(cr);
  fillStroke(cr, outer, 4);
  cairo_save(cr);
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_scale(cr, w / 2.0, h / 2.0);
  burst(cr, 0, 0, 0.55, 0.78, 12, &rng);
  cairo_restore(cr);
  fillStroke(cr, inner, 0);
  cairo_save(cr);
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_rotate(cr, -0.12);
  // Painted first and shifted by (3, 4) in the tilted frame. Size and width limit must match the
  // next call, or the shadow stops fitting the letters.
  outlinedText(cr, word, 3, 4, h * 0.42, ink, ink, 8, Font::comic, w * 0.72);  // drop shadow
  outlinedText(cr, word, 0, 0, h * 0.42, letters, ink, 8, Font::comic, w * 0.72);
  cairo_restore(cr);
  out.png(c, name);
}

}  // namespace

void drawItems(Output& out) {
  gun(out);
  pistol(out);
  stick(out);
  bomb(out);
  aid(out);
  light(out);
  tornadoItem(out);
  tornadoRoaming(out);
  bullet(out);
  // Each word has its own seed, so the bursts differ in shape as well as in colour.
  hitWord(out, "BAM!", "images/bam.png", 170, 120, rgb(230, 40, 40), rgb(255, 220, 40), rgb(255, 255, 255), 11);
  hitWord(out, "POW!", "images/pow.png", 170, 120, rgb(30, 110, 230), rgb(255, 240, 120), rgb(255, 80, 40), 12);
  hitWord(out, "KAPOW!", "images/kapow.png", 220, 130, rgb(250, 140, 20), rgb(255, 250, 160), rgb(220, 30, 60), 13);
  hitWord(out, "CRASH!", "images/crash.png", 230, 140, rgb(120, 30, 160), rgb(255, 230, 60), rgb(255, 255, 255), 14);
}

}  // namespace art
