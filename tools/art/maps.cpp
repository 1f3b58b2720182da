// The arenas (1024 x 768, mostly floor: fighters roam the whole screen) and their 132 x 99 vote
// thumbnails. "bg_road" and "bg_hotel" are built into the game; "bg_dojo" only the web service
// serves. Every map also goes to the web service's folder.
#include <cmath>
#include <functional>

#include "canvas.h"

namespace art {

namespace {

// Paints three arenas at full size and saves each with a thumbnail made from it. drawMaps passes a
// painting function to map, which owns both canvases and decides where the JPEG files go. The
// painters share no state and work from the far wall down to the near floor, later shapes covering
// the edges of earlier ones, so their statements cannot be reordered freely.
constexpr int W = 1024, H = 768;

void road(Canvas& c) {
  cairo_t* cr = c.cr();
  Rng rng(101);
  // Shop fronts along the far side.
  const Rgb walls[] = {rgb(190, 110, 80), rgb(120, 140, 170), rgb(200, 170, 110), rgb(140, 100, 130)};
  for (int i = 0; i < 6; ++i) {
    // Starting at -20, six fronts of 176 reach x 1036, so both screen edges cut through a shop
    // instead of showing a gap.
    const double x = i * 176 - 20;
    cairo_rectangle(cr, x, 0, 176, 150);
    gradientFillStroke(cr, 0, walls[i % 4], 150, rgb(60, 50, 60), 3);
    roundedRect(cr, x + 24, 40, 128, 80, 6);
    gradientFillStroke(cr, 40, rgb(170, 210, 230), 120, rgb(80, 120, 150), 3);
    cairo_rectangle(cr, x + 16, 18, 144, 16);
    fillStroke(cr, i % 2 ? rgb(220, 60, 50) : rgb(40, 140, 90), 2);
  }
  // Pavement with slabs.
  cairo_rectangle(cr, 0, 150, W, 110);
  fillStroke(cr, rgb(175, 170, 165), 0);
  setColor(cr, rgb(130, 125, 120));
  cairo_set_line_width(cr, 2);
  // Lines fall at y 150, 186, 222 and 258; the kerb painted next starts at 256 and hides the last
  // one along with the ends of the upright joints.
  for (int y = 150; y <= 260; y += 36) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, W, y);
  }
  for (int x = 0; x <= W; x += 64) {
    cairo_move_to(cr, x, 150);
    cairo_line_to(cr, x, 260);
  }
  cairo_stroke(cr);
  // Kerb, road, far kerb.
  cairo_rectangle(cr, 0, 256, W, 14);
  fillStroke(cr, rgb(210, 205, 195), 2);
  cairo_rectangle(cr, 0, 270, W, 430);
  gradientFillStroke(cr, 270, rgb(70, 72, 78), 700, rgb(50, 52, 58), 0);
  // The grain goes on before the road markings, so the white paint stays free of specks.
  for (int i = 0; i < 4000; ++i) {  // grain of the asphalt
    cairo_rectangle(cr, rng.uniform(0, W), rng.uniform(270, 700), 2, 2);
    setColor(cr, rng.range(0, 1) ? rgb(95, 97, 104) : rgb(38, 40, 45), 0.6);
    cairo_fill(cr);
  }
  // Dashes of 80 with gaps of 60; the last starts at x 1000 and runs off the right edge.
  for (int x = 20; x < W; x += 140) {  // centre line
    cairo_rectangle(cr, x, 478, 80, 12);
    fillStroke(cr, rgb(240, 235, 220), 0);
  }
  for (int k = 0; k < 7; ++k) {  // crossing
    cairo_rectangle(cr, 770 + k * 30, 290, 18, 170);
    fillStroke(cr, rgb(235, 235, 230), 0);
  }
  circle(cr, 240, 600, 34);  // manhole
  fillStroke(cr, rgb(85, 85, 90), 4, rgb(30, 30, 35));
  // Five slots at y 582 to 618. At the outermost, 18 from the centre, the cover is still about
  // 28.8 wide to each side, so slots reaching 25 stay inside it.
  for (int k = -2; k <= 2; ++k) {
    cairo_move_to(cr, 215, 600 + k * 9);
    cairo_line_to(cr, 265, 600 + k * 9);
  }
  setColor(cr, rgb(40, 40, 45));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // Stains come after the markings so that they darken the paint as well as the asphalt.
  for (int i = 0; i < 5; ++i)  // oil stains
    shadow(cr, rng.uniform(80, 940), rng.uniform(320, 680), rng.uniform(30, 60), rng.uniform(10, 20), 0.35);
  cairo_rectangle(cr, 0, 700, W, 12);
  fillStroke(cr, rgb(210, 205, 195), 2);
  cairo_rectangle(cr, 0, 712, W, 56);
  fillStroke(cr, rgb(175, 170, 165), 0);
}

void hotel(Canvas& c) {
  cairo_t* cr = c.cr();
  // Papered wall with wainscot, doors and frames.
  cairo_rectangle(cr, 0, 0, W, 190);
  gradientFillStroke(cr, 0, rgb(150, 40, 50), 190, rgb(100, 25, 35), 0);
  for (int x = 0; x < W; x += 32) {
    cairo_rectangle(cr, x, 0, 12, 140);
    setColor(cr, rgb(170, 60, 60), 0.6);
    cairo_fill(cr);
  }
  cairo_rectangle(cr, 0, 140, W, 50);
  gradientFillStroke(cr, 140, rgb(150, 100, 50), 190, rgb(90, 55, 25), 3);
  for (int i = 0; i < 3; ++i) {
    const double x = 120 + i * 330;
    roundedRect(cr, x, 30, 90, 160, 6);
    gradientFillStroke(cr, 30, rgb(130, 80, 40), 190, rgb(80, 45, 20), 4);
    circle(cr, x + 74, 115, 6);
    fillStroke(cr, rgb(240, 200, 80), 2);
    cairo_rectangle(cr, x + 150, 40, 100, 70);
    fillStroke(cr, rgb(230, 190, 80), 6, rgb(160, 110, 30));
    cairo_rectangle(cr, x + 158, 48, 84, 54);
    gradientFillStroke(cr, 48, rgb(120, 170, 210), 102, rgb(60, 130, 80), 0);
  }
  // Marble floor in a checker with a long carpet.
  for (int y = 190; y < H; y += 64)
    for (int x = 0; x < W; x += 64) {
      cairo_rectangle(cr, x, y, 64, 64);
      // Taking off the wall's 190 makes the sum column plus row, in tiles. At x 64, y 190 it is 1,
      // a dark tile; at x 64, y 254 it is 2, a light one. Moving the floor's start means changing
      // this 190 too.
      const bool dark = ((x + y - 190) / 64) % 2;
      gradientFillStroke(cr, y, dark ? rgb(70, 60, 70) : rgb(235, 228, 215), y + 64,
                         dark ? rgb(50, 42, 50) : rgb(210, 200, 190), 1, rgb(120, 110, 110));
    }
  cairo_rectangle(cr, 0, 360, W, 250);
  gradientFillStroke(cr, 360, rgb(180, 30, 40), 610, rgb(130, 20, 30), 0);
  for (int k : {372, 590}) {
    cairo_rectangle(cr, 0, k, W, 8);
    fillStroke(cr, rgb(240, 200, 90), 0);
  }
  // The diamonds are centred on y 485, the middle of the carpet between 360 and 610.
  for (double x = 40; x < W; x += 120) {
    polygon(cr, {{x, 485}, {x + 30, 455}, {x + 60, 485}, {x + 30, 515}});
    fillStroke(cr, rgb(220, 170, 70), 0);
  }
  // Potted plants by the wall.
  for (double x : {40.0, 984.0}) {
    shadow(cr, x, 236, 40, 10);
    for (int k = 0; k < 7; ++k) {
      cairo_save(cr);
      // The pivot is the pot's rim. Each leaf is a circle of radius 40 that touches the pivot,
      // narrowed to 24 across and then turned, from -1.2 to 1.2 radians over the seven leaves.
      cairo_translate(cr, x, 190);
      cairo_rotate(cr, -1.2 + k * 0.4);
      cairo_scale(cr, 0.3, 1);
      circle(cr, 0, -40, 40);
      cairo_restore(cr);
      fillStroke(cr, rgb(40, 150, 60), 2);
    }
    // The pot is painted last to cover the point where the leaves meet.
    polygon(cr, {{x - 26, 190}, {x + 26, 190}, {x + 18, 234}, {x - 18, 234}});
    gradientFillStroke(cr, 190, rgb(240, 240, 235), 234, rgb(180, 180, 175), 3);
  }
}

void dojo(Canvas& c) {
  cairo_t* cr = c.cr();
  // Wooden wall with paper screens and a hanging scroll.
  cairo_rectangle(cr, 0, 0, W, 200);
  gradientFillStroke(cr, 0, rgb(120, 80, 45), 200, rgb(80, 50, 25), 0);
  for (int i = 0; i < 4; ++i) {
    // Screens stand at x 30, 280, 590 and 840. The extra 60 for the last two opens a gap from 450
    // to 590 for the scroll, which hangs centred on 512.
    const double x = 30 + i * 250 + (i >= 2 ? 60 : 0);
    cairo_rectangle(cr, x, 20, 170, 165);
    fillStroke(cr, rgb(245, 238, 215), 6, rgb(60, 35, 15));
    setColor(cr, rgb(90, 60, 30));
    cairo_set_line_width(cr, 3);
    for (int k = 1; k < 4; ++k) {
      // Quarters of the 170 width; the cross bars below divide the 165 height into fifths of 33.
      cairo_move_to(cr, x + k * 42.5, 20);
      cairo_line_to(cr, x + k * 42.5, 185);
    }
    for (int k = 1; k < 5; ++k) {
      cairo_move_to(cr, x, 20 + k * 33);
      cairo_line_to(cr, x + 170, 20 + k * 33);
    }
    cairo_stroke(cr);
  }
  cairo_rectangle(cr, 472, 14, 80, 170);
  fillStroke(cr, rgb(240, 230, 200), 4, rgb(60, 35, 15));
  // The arc stops short of a full turn, leaving an opening of 0.6 radians on the right like a
  // brush stroke.
  cairo_arc(cr, 512, 90, 26, 0.4, 2 * M_PI - 0.2);
  setColor(cr, ink);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  cairo_rectangle(cr, 0, 188, W, 14);
  fillStroke(cr, rgb(60, 35, 15), 0);
  // Tatami: mats of two by one, alternating direction, with dark borders.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 7; ++col) {
      // Odd rows start half a cell to the left, at -90. Seven cells of 180 then still reach x
      // 1170, past the right edge, and the fourth row ends at y 770, just below the screen.
      const double x = col * 180 - (row % 2) * 90, y = 202 + row * 142;
      // A cell holds either one mat of 180 x 142 or two of 90 x 142 side by side.
      const bool across = (row + col) % 2 == 0;
      for (int half = 0; half < (across ? 1 : 2); ++half) {
        const double w = across ? 180 : 90;
        cairo_rectangle(cr, x + half * 90, y, w, 142);
        gradientFillStroke(cr, y, rgb(205, 200, 140), y + 142, rgb(175, 170, 110), 5, rgb(50, 70, 40));
        setColor(cr, rgb(150, 145, 95), 0.5);
        cairo_set_line_width(cr, 1);
        // The weave follows the mat: level lines stepped down its height of 142, or upright ones
        // stepped across its width of 90. Both stop 4 short of the ends to spare the border.
        for (double s = 6; s < (across ? 142 : w); s += 6) {
          if (across) {
            cairo_move_to(cr, x + 4, y + s);
            cairo_line_to(cr, x + w - 4, y + s);
          } else {
            cairo_move_to(cr, x + half * 90 + s, y + 4);
            cairo_line_to(cr, x + half * 90 + s, y + 138);
          }
        }
        cairo_stroke(cr);
      }
    }
}

// `draw` must fill the whole canvas it is given. With `builtIn` false the pictures go to the web
// service's folder alone.
void map(Output& out, const std::string& base, bool builtIn, const std::function<void(Canvas&)>& draw) {
  Canvas full(W, H);
  draw(full);
  Canvas thumb(thumbWidth, thumbHeight);
  paintScaled(full, thumb);
  // A 3 wide stroke spreads 1.5 to each side, so this inset puts the frame's outer edge exactly on
  // the thumbnail's edge. It is drawn after scaling, which keeps it out of the full map.
  cairo_rectangle(thumb.cr(), 1.5, 1.5, thumbWidth - 3, thumbHeight - 3);
  setColor(thumb.cr(), rgb(255, 255, 255));
  cairo_set_line_width(thumb.cr(), 3);
  cairo_stroke(thumb.cr());
  if (builtIn) {
    out.jpg(full, "images/" + base + ".jpg", 88);
    out.jpg(thumb, "images/" + base + "_thumb.jpg");
  }
  out.serverJpg(full, base + ".jpg", 88);
  out.serverJpg(thumb, base + "_thumb.jpg");
}

}  // namespace

void drawMaps(Output& out) {
  map(out, "bg_road", true, road);
  map(out, "bg_hotel", true, hotel);
  map(out, "bg_dojo", false, dojo);
}

}  // namespace art
