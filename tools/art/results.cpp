// The results screen: congratulation, podium, cups, badges, "lost" and the share picture.
// Sizes follow the screen's layout: the cups (110 x 130) stand on the podium's steps when both are
// placed at their centres, and the badge and the share picture fit the left margin.
#include <cmath>

#include "canvas.h"

namespace art {

namespace {

// Paints the pictures of the results screen, with one set of three shades per medal deciding the
// look of the podium steps, cups and badges. drawResults pairs each medal with its label and file
// name and passes them to cup and badge, while the other helpers have their content fixed. The
// pictures do not read one another, so their order is free; within a picture later shapes cover
// earlier ones.
struct Medal {
  // `light` and `base` are the two ends of the shiny gradients; `dark` is for parts set behind or
  // below them, such as a cup's stem. The medals are initialised by position, so this order
  // matters.
  Rgb light, base, dark;
};
const Medal gold{rgb(255, 245, 160), rgb(240, 190, 30), rgb(170, 110, 10)};
const Medal silver{rgb(250, 250, 255), rgb(190, 195, 210), rgb(110, 115, 130)};
const Medal bronze{rgb(255, 215, 170), rgb(210, 130, 70), rgb(130, 70, 30)};

void congratulation(Output& out) {
  Canvas c(520, 130);
  cairo_t* cr = c.cr();
  // A ribbon banner with folded ends.
  for (int side : {-1, 1}) {
    // `side` mirrors the tail: x is 30 or 490, and the tips reach out to 4 and 516. The point at
    // 14 cuts the notch into the end.
    const double x = 260 + side * 230;
    polygon(cr, {{x, 40}, {x + side * 26, 40}, {x + side * 14, 72}, {x + side * 26, 104}, {x, 104}});
    fillStroke(cr, rgb(170, 20, 40), 4);
  }
  cairo_move_to(cr, 40, 26);
  // Control points 20 above the ends lift the middle of the edge by 15, from 26 to 11. The lower
  // edge bends by the same amount, so the ribbon keeps its height of 70.
  cairo_curve_to(cr, 180, 6, 340, 6, 480, 26);
  cairo_line_to(cr, 480, 96);
  cairo_curve_to(cr, 340, 76, 180, 76, 40, 96);
  cairo_close_path(cr);
  gradientFillStroke(cr, 10, rgb(255, 90, 90), 96, rgb(200, 30, 50), 4);
  outlinedText(cr, "GREAT FIGHT!", 260, 56, 54, rgb(255, 235, 0), ink, 8, Font::comic, 400);
  out.png(c, "images/winner/cong.png");
}

void podium(Output& out) {
  Canvas c(600, 330);
  cairo_t* cr = c.cr();
  struct Step {
    double x, top;
    const char* label;
    Medal m;
  };
  // Listed from left to right, not by rank. A smaller `top` is a higher step: the blocks are 230,
  // 305 and 180 tall, all standing on y 326.
  const Step steps[] = {{0, 96, "2", silver}, {200, 21, "1", gold}, {400, 146, "3", bronze}};
  for (const Step& s : steps) {
    roundedRect(cr, s.x + 4, s.top, 192, 326 - s.top, 8);
    gradientFillStroke(cr, s.top, rgb(120, 90, 190), 326, rgb(50, 30, 100), 4);
    // The medal coloured slab covers the upper 22 pixels of the block just painted.
    roundedRect(cr, s.x + 4, s.top, 192, 22, 8);
    gradientFillStroke(cr, s.top, s.m.light, s.top + 22, s.m.base, 4);
    circle(cr, s.x + 100, s.top + 80, 34);
    radialFillStroke(cr, s.x + 90, s.top + 68, 40, s.m.light, s.m.base, 4);
    outlinedText(cr, s.label, s.x + 100, s.top + 80, 44, rgb(255, 255, 255), ink, 6, Font::comic);
  }
  out.png(c, "images/winner/podium.png");
}

void cup(Output& out, const Medal& m, const std::string& label, const std::string& name) {
  Canvas c(110, 130);
  cairo_t* cr = c.cr();
  // Handles.
  setColor(cr, ink);
  // The same arcs are stroked twice, 12 wide in ink and then 6 wide in colour, which leaves an
  // outline of 3 on either side. Both ink strokes have to come before the colour.
  cairo_set_line_width(cr, 12);
  cairo_arc(cr, 22, 36, 15, M_PI / 2, 3 * M_PI / 2);
  cairo_stroke(cr);
  cairo_arc(cr, 88, 36, 15, -M_PI / 2, M_PI / 2);
  cairo_stroke(cr);
  setColor(cr, m.base);
  cairo_set_line_width(cr, 6);
  cairo_arc(cr, 22, 36, 15, M_PI / 2, 3 * M_PI / 2);
  cairo_stroke(cr);
  cairo_arc(cr, 88, 36, 15, -M_PI / 2, M_PI / 2);
  cairo_stroke(cr);
  // Bowl, stem, base.
  cairo_move_to(cr, 18, 8);
  cairo_line_to(cr, 92, 8);
  cairo_curve_to(cr, 92, 50, 76, 72, 55, 74);
  cairo_curve_to(cr, 34, 72, 18, 50, 18, 8);
  cairo_close_path(cr);
  radialFillStroke(cr, 40, 24, 70, m.light, m.base, 4);
  // Stem, foot and plinth each start a little above the end of the part before, so no gap shows
  // between them.
  cairo_rectangle(cr, 47, 72, 16, 22);
  fillStroke(cr, m.dark, 4);
  roundedRect(cr, 24, 94, 62, 14, 4);
  fillStroke(cr, m.base, 4);
  roundedRect(cr, 16, 106, 78, 20, 5);
  gradientFillStroke(cr, 106, rgb(90, 60, 40), 126, rgb(50, 30, 20), 4);
  outlinedText(cr, label, 55, 38, 34, rgb(255, 255, 255), ink, 5, Font::comic);
  out.png(c, name);
}

// A rosette with two ribbon tails and its text.
void badge(Output& out, const Medal& m, const std::string& text, const std::string& name) {
  Canvas c(200, 200);
  cairo_t* cr = c.cr();
  for (double side : {-1.0, 1.0}) {
    // `side` mirrors the tail about x 100. The inner corner at 20 lies across the middle, so the
    // tails overlap there, and the rosette painted next hides their upper ends.
    polygon(cr, {{100 + side * 10, 110}, {100 + side * 60, 194}, {100 + side * 36, 180}, {100 + side * 26, 196},
                 {100 - side * 20, 120}});
    fillStroke(cr, side < 0 ? rgb(40, 90, 200) : rgb(200, 40, 60), 4);
  }
  // Its points lie between 70 and 84 from the centre and the disc has radius 64, so a jagged dark
  // rim stays visible around it.
  burst(cr, 100, 86, 70, 84, 18);
  fillStroke(cr, m.dark, 4);
  circle(cr, 100, 86, 64);
  radialFillStroke(cr, 80, 64, 80, m.light, m.base, 4);
  circle(cr, 100, 86, 50);
  setColor(cr, m.dark, 0.6);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  outlinedText(cr, text, 100, 84, 48, rgb(255, 255, 255), ink, 7, Font::comic, 100);
  out.png(c, name);
}

void lost(Output& out) {
  Canvas c(200, 200);
  cairo_t* cr = c.cr();
  circle(cr, 100, 92, 80);
  radialFillStroke(cr, 78, 66, 110, rgb(180, 185, 200), rgb(80, 85, 100), 5);
  catHead(cr, 100, 88, 46, rgb(200, 200, 205), rgb(120, 120, 130));
  // A bandage across the head and a tear.
  cairo_save(cr);
  cairo_translate(cr, 82, 60);
  cairo_rotate(cr, -0.6);
  roundedRect(cr, -22, -6, 44, 12, 4);
  // Only the bandage's path is tilted; fill and outline follow in plain canvas coordinates.
  cairo_restore(cr);
  fillStroke(cr, rgb(250, 235, 210), 2);
  // Both curves meet at (120, 116) and the second returns to the start, which gives the tear its
  // pointed top.
  cairo_move_to(cr, 116, 96);
  cairo_curve_to(cr, 110, 108, 114, 116, 120, 116);
  cairo_curve_to(cr, 126, 116, 128, 108, 116, 96);
  fillStroke(cr, rgb(120, 190, 255), 2);
  roundedRect(cr, 30, 146, 140, 44, 12);
  gradientFillStroke(cr, 146, rgb(120, 120, 135), 190, rgb(60, 60, 72), 4);
  outlinedText(cr, "LOST", 100, 168, 36, rgb(255, 255, 255), ink, 6, Font::comic);
  out.png(c, "images/winner/lost.png");
}

// Neutral artwork of our own: a share arrow and the words.
void share(Output& out) {
  Canvas c(240, 110);
  cairo_t* cr = c.cr();
  framedPanel(cr, 240, 110, rgb(90, 160, 255), rgb(30, 80, 190), 4, 15);
  // Three linked dots.
  const double pts[3][2] = {{46, 55}, {76, 33}, {76, 77}};
  setColor(cr, rgb(255, 255, 255));
  cairo_set_line_width(cr, 5);
  // The line runs through the left dot in the middle, so one stroke links all three. The dots are
  // painted afterwards and cover its ends and the bend.
  cairo_move_to(cr, pts[1][0], pts[1][1]);
  cairo_line_to(cr, pts[0][0], pts[0][1]);
  cairo_line_to(cr, pts[2][0], pts[2][1]);
  cairo_stroke(cr);
  for (const auto& p : pts) {
    circle(cr, p[0], p[1], 11);
    fillStroke(cr, rgb(255, 255, 255), 0);
  }
  outlinedText(cr, "Share", 164, 40, 34, rgb(255, 255, 255), ink, 5, Font::sansBold, 120);
  outlinedText(cr, "your result", 164, 76, 22, rgb(255, 235, 0), ink, 4, Font::sansBold, 130);
  // JPEG has no transparency, which suits a panel as large as its canvas; the cups and badges need
  // PNG for their clear surroundings.
  out.jpg(c, "images/winner/facebook_share.jpg");
}

}  // namespace

void drawResults(Output& out) {
  congratulation(out);
  podium(out);
  // The label is the number drawn on the cup and must agree with the rank in the file name and
  // with the medal.
  cup(out, gold, "1", "images/winner/1st_cup.png");
  cup(out, silver, "2", "images/winner/2nd_cup.png");
  cup(out, bronze, "3", "images/winner/3rd_cup.png");
  badge(out, gold, "1st", "images/winner/1st_badge.png");
  badge(out, silver, "2nd", "images/winner/2nd_badge.png");
  badge(out, bronze, "3rd", "images/winner/3rd_badge.png");
  lost(out);
  share(out);
}

}  // namespace art
