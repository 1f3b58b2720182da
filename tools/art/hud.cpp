// The match HUD (pad, buttons, close, chat), the lobby spinner and the menu's mute toggle.
#include <cmath>

#include "canvas.h"

namespace art {

namespace {

// Leaves the triangle as the current path for the caller to paint. Unrotated it points right, with
// its tip at size from (cx, cy) and its base 0.6 * size behind. The points stay turned after the
// restore.
void arrowHead(cairo_t* cr, double cx, double cy, double size, double angle) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  polygon(cr, {{size, 0}, {-size * 0.6, -size * 0.8}, {-size * 0.6, size * 0.8}});
  cairo_restore(cr);
}

void dpad(Output& out) {
  Canvas c(160, 160);
  cairo_t* cr = c.cr();
  // Radius 76 plus half the outline of 4 reaches 78, inside the half width of 80.
  circle(cr, 80, 80, 76);
  radialFillStroke(cr, 60, 55, 100, rgb(120, 130, 150), rgb(40, 45, 60), 4, rgb(230, 235, 245));
  // The cross.
  cairo_rectangle(cr, 58, 14, 44, 132);
  // Both bars go into one path and are filled together as a cross. The light bars below are 2
  // pixels smaller on each side, so a dark rim remains.
  cairo_rectangle(cr, 14, 58, 132, 44);
  setColor(cr, rgb(20, 22, 30));
  cairo_fill(cr);
  roundedRect(cr, 60, 16, 40, 128, 8);
  roundedRect(cr, 16, 60, 128, 40, 8);
  // The outline is 0 because a stroke would also draw the bar edges that cross in the middle.
  gradientFillStroke(cr, 16, rgb(250, 250, 255), 144, rgb(170, 175, 190), 0);
  for (int i = 0; i < 4; ++i) {
    // Starts at the top and goes clockwise, as y grows downwards: i = 0 puts an arrow at (80, 30),
    // i = 1 at (130, 80).
    const double a = -M_PI / 2 + i * M_PI / 2;
    arrowHead(cr, 80 + 50 * std::cos(a), 80 + 50 * std::sin(a), 11, a);
    setColor(cr, rgb(60, 65, 80));
    cairo_fill(cr);
  }
  circle(cr, 80, 80, 14);
  radialFillStroke(cr, 76, 76, 16, rgb(255, 255, 255), rgb(150, 155, 170), 3, rgb(60, 65, 80));
  out.png(c, "images/dpad.png");
}

// A round HUD button with its letter and a small sign of what it does.
void hudButton(Output& out, const std::string& letter, Rgb base, Rgb light, void (*sign)(cairo_t*)) {
  Canvas c(128, 128);
  cairo_t* cr = c.cr();
  // A shadow disc 6 pixels lower than the button. Its bottom edge at 126 still fits the 128 pixel
  // canvas.
  circle(cr, 64, 68, 58);
  setColor(cr, rgb(0, 0, 0), 0.35);
  cairo_fill(cr);
  circle(cr, 64, 62, 58);
  radialFillStroke(cr, 46, 40, 80, light, base, 5, rgb(255, 255, 255));
  circle(cr, 64, 62, 50);
  setColor(cr, rgb(0, 0, 0), 0.25);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // Centred above the middle to leave room for the sign below. The letter also forms the file
  // name, so "A" gives images/buttonA.png and letters must differ between buttons.
  outlinedText(cr, letter, 64, 50, 50, rgb(255, 255, 255), ink, 6);
  sign(cr);
  out.png(c, "images/button" + letter + ".png");
}

void jumpSign(cairo_t* cr) {  // an arrow up
  // The angle turns the head upwards, so its tip is at y 78.
  arrowHead(cr, 64, 88, 10, -M_PI / 2);
  cairo_rectangle(cr, 60, 92, 8, 12);
  fillStroke(cr, rgb(255, 255, 255), 2);
}

void punchSign(cairo_t* cr) {  // a little impact star
  // Without an rng the star is regular and uses up no random draws.
  burst(cr, 64, 96, 5, 12, 6);
  fillStroke(cr, rgb(255, 230, 90), 2);
}

void powerSign(cairo_t* cr) {  // a little bolt
  polygon(cr, {{68, 82}, {56, 98}, {64, 98}, {59, 110}, {73, 93}, {65, 93}});
  fillStroke(cr, rgb(255, 240, 110), 2);
}

void closeButton(Output& out) {
  Canvas c(64, 64);
  cairo_t* cr = c.cr();
  circle(cr, 32, 32, 28);
  radialFillStroke(cr, 24, 22, 36, rgb(255, 140, 130), rgb(200, 30, 35), 4, rgb(255, 255, 255));
  cairo_set_line_width(cr, 8);
  setColor(cr, rgb(255, 255, 255));
  // Two separate lines in one path, stroked once. The canvas's round caps extend each end by 4,
  // half the line width.
  cairo_move_to(cr, 21, 21);
  cairo_line_to(cr, 43, 43);
  cairo_move_to(cr, 43, 21);
  cairo_line_to(cr, 21, 43);
  cairo_stroke(cr);
  out.png(c, "images/close.png");
}

void chatButton(Output& out) {
  Canvas c(64, 64);
  cairo_t* cr = c.cr();
  circle(cr, 32, 32, 28);
  radialFillStroke(cr, 24, 22, 36, rgb(140, 200, 255), rgb(30, 100, 200), 4, rgb(255, 255, 255));
  // A speech bubble with three dots.
  roundedRect(cr, 15, 17, 34, 24, 8);
  cairo_move_to(cr, 22, 40);
  cairo_line_to(cr, 19, 49);
  cairo_line_to(cr, 30, 40);
  fillStroke(cr, rgb(255, 255, 255), 0);
  for (int i = 0; i < 3; ++i) {
    // Centres at x 23, 32 and 41, even about the middle of the button.
    circle(cr, 23 + i * 9, 29, 2.8);
    setColor(cr, rgb(30, 100, 200));
    cairo_fill(cr);
  }
  out.png(c, "images/chat.png");
}

// Eight frames of 48 x 48: a ring of dots whose bright head moves one step per frame.
void spinner(Output& out) {
  Canvas c(384, 48);
  cairo_t* cr = c.cr();
  for (int f = 0; f < 8; ++f) {
    for (int d = 0; d < 8; ++d) {
      const double a = -M_PI / 2 + d * M_PI / 4;
      // Adding 8 keeps the remainder from going negative. In frame 0 dot 7 has age 1, just behind
      // the head, and dot 1 has age 7, the faintest at 0.23 opacity and radius 2.7.
      const int age = (f - d + 8) % 8;  // 0: the head
      const double r = 5.5 - age * 0.4;
      // The head reaches 16 + 5.5 + 0.75 = 22.25 from the frame's centre, under 24, so no dot
      // spills into the next frame.
      circle(cr, f * 48 + 24 + 16 * std::cos(a), 24 + 16 * std::sin(a), r);
      setColor(cr, rgb(255, 210, 40), 1.0 - age * 0.11);
      cairo_fill_preserve(cr);
      setColor(cr, ink, 1.0 - age * 0.11);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
    }
  }
  out.png(c, "images/spinner.png");
}

// The toggle shows the state of the music: a sounding speaker while it plays ("mute.png", the
// touch mutes), a crossed-out one while muted ("unmute.png").
void muteToggle(Output& out, bool muted) {
  Canvas c(100, 100);
  cairo_t* cr = c.cr();
  roundedRect(cr, 6, 6, 88, 88, 22);
  gradientFillStroke(cr, 6, muted ? rgb(130, 130, 140) : rgb(255, 200, 60), 94,
                     muted ? rgb(70, 70, 80) : rgb(230, 120, 20), 5, rgb(255, 255, 255));
  // The loudspeaker.
  polygon(cr, {{22, 40}, {36, 40}, {52, 26}, {52, 74}, {36, 60}, {22, 60}});
  fillStroke(cr, rgb(255, 255, 255), 3);
  // Colour and width are set once for both branches, since a stroke leaves them unchanged.
  setColor(cr, rgb(255, 255, 255));
  cairo_set_line_width(cr, 5);
  if (muted) {
    cairo_move_to(cr, 60, 38);
    cairo_line_to(cr, 80, 62);
    cairo_move_to(cr, 80, 38);
    cairo_line_to(cr, 60, 62);
    cairo_stroke(cr);
  } else {
    for (int i = 0; i < 2; ++i) {
      cairo_arc(cr, 54, 50, 12 + i * 12, -0.8, 0.8);
      // Each wave is stroked by itself, as cairo_arc would otherwise join the second arc to the
      // end of the first.
      cairo_stroke(cr);
    }
  }
  out.png(c, muted ? "images/unmute.png" : "images/mute.png");
}

}  // namespace

// Each helper draws on its own canvas and saves it before returning, so the order here just sets
// the order of names in out.written. A failed write throws and skips the pictures after it.
void drawHud(Output& out) {
  dpad(out);
  hudButton(out, "A", rgb(30, 150, 60), rgb(140, 240, 140), jumpSign);
  hudButton(out, "B", rgb(200, 40, 40), rgb(255, 150, 130), punchSign);
  hudButton(out, "C", rgb(40, 80, 200), rgb(150, 190, 255), powerSign);
  closeButton(out);
  chatButton(out);
  spinner(out);
  muteToggle(out, false);
  muteToggle(out, true);
}

}  // namespace art
