// Menu backgrounds, the start-up logo, the instructions, the player-count headings and tiles, the
// options and credits pictures, and the thumbnail placeholder. Uses HUD and item pictures drawn
// earlier in the run.
#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.h"

namespace art {

namespace {

// Paints the menu backgrounds, logo, instructions, player-count tiles, link pictures, credits
// cards and thumbnail placeholder. drawScreens calls the helpers with their texts, colours and
// file names, and each picture is painted on its own canvas and written through the shared Output.
// The menu screens start from a common backdrop, and heads take matching entries from two colour
// tables. Only the instructions depend on earlier work: they paste HUD and item pictures, so those
// must already have been written in the same run.
constexpr int W = 1024, H = 768;

const Rgb yellow = rgb(255, 220, 40);
const Rgb white = rgb(255, 255, 255);

// Fighter colours, the local player's first.
const Rgb furs[] = {rgb(250, 160, 60), rgb(150, 160, 180), rgb(120, 200, 230), rgb(230, 230, 235),
                    rgb(180, 130, 90), rgb(240, 200, 120), rgb(170, 150, 210), rgb(130, 200, 140)};
// Used with the same index as `furs`, so both tables need the same length. The largest tile shows
// eight fighters and uses all eight entries; a bigger one needs more colours in both.
const Rgb bands[] = {rgb(220, 30, 40), rgb(40, 60, 160), rgb(30, 150, 60), rgb(200, 120, 20),
                     rgb(120, 40, 150), rgb(30, 30, 40), rgb(230, 60, 140), rgb(20, 120, 140)};

// Dark backdrop shared by the menu screens: gradient sky, speed rays, a city skyline.
void backdrop(cairo_t* cr, Rgb top, Rgb bottom, uint32_t seed) {
  cairo_rectangle(cr, 0, 0, W, H);
  gradientFillStroke(cr, 0, top, H, bottom, 0);
  cairo_save(cr);
  cairo_translate(cr, W * 0.7, H * 0.35);
  // Stepping by two gives twelve wedges of 15 degrees with equal gaps. The radius of 1400 reaches
  // past the farthest corner, which is about 873 away.
  for (int i = 0; i < 24; i += 2) {
    cairo_move_to(cr, 0, 0);
    cairo_arc(cr, 0, 0, 1400, i * M_PI / 12, (i + 1) * M_PI / 12);
    cairo_close_path(cr);
  }
  setColor(cr, white, 0.04);
  cairo_fill(cr);
  cairo_restore(cr);
  // The last stop has no opacity and carries on beyond radius 420, so painting the whole canvas
  // changes only the area around the rays' centre.
  cairo_pattern_t* glow = cairo_pattern_create_radial(W * 0.7, H * 0.35, 0, W * 0.7, H * 0.35, 420);
  cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.8, 0.4, 0.22);
  cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.8, 0.4, 0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
  Rng rng(seed);
  // The far layer is painted first and is lighter and taller; the near one stands 30 lower, is 50
  // shorter and covers the far one's feet.
  for (int layer = 0; layer < 2; ++layer) {
    double x = -20;
    const double base = H - 60 + layer * 30;
    while (x < W) {
      const double bw = rng.uniform(50, 110), bh = rng.uniform(80, 230) - layer * 50;
      // The extra 100 carries the building past the bottom of the screen: for the far layer 708 +
      // 100 is 808, beyond 768.
      cairo_rectangle(cr, x, base - bh, bw, bh + 100);
      setColor(cr, layer == 0 ? rgb(25, 20, 50) : rgb(12, 10, 28));
      cairo_fill(cr);
      // Windows are 8 wide and start more than 12 before the right wall, so they stay inside the
      // building. The layer is tested before the random draw, so near buildings use up no numbers;
      // swapping the two tests would change the skyline.
      for (double wy = base - bh + 12; wy < base - 10; wy += 22)
        for (double wx = x + 8; wx < x + bw - 12; wx += 18)
          if (layer == 0 && rng.range(0, 3) == 0) {
            cairo_rectangle(cr, wx, wy, 8, 10);
            setColor(cr, rgb(255, 210, 120), 0.5);
            cairo_fill(cr);
          }
      // Each step is at least 50, the narrowest building, so the loop comes to an end.
      x += bw + rng.uniform(0, 10);
    }
  }
}

void menuPlain(Output& out) {
  Canvas c(W, H);
  backdrop(c.cr(), rgb(40, 30, 90), rgb(150, 40, 80), 21);
  out.jpg(c, "images/kv_menu2.jpg");
}

// A fighter's head with fists up, for the title screens.
void fighterBust(cairo_t* cr, double cx, double cy, double r, int colour, bool facingLeft) {
  const double dir = facingLeft ? -1 : 1;
  cairo_save(cr);
  // The shoulders are a flattened circle, painted before the head so that the head covers their
  // top.
  cairo_translate(cr, cx, cy + r * 1.35);
  cairo_scale(cr, 1, 0.8);
  circle(cr, 0, 0, r * 1.05);
  cairo_restore(cr);
  gradientFillStroke(cr, cy + r * 0.6, furs[colour], cy + r * 2.2, bands[colour], r * 0.07);
  catHead(cr, cx, cy, r, furs[colour], bands[colour]);
  for (int k = 0; k < 2; ++k) {
    // The second fist lies further out and lower. The two centres are about 0.46 r apart and each
    // radius is 0.32 r, so it overlaps the first and looks nearer.
    circle(cr, cx + dir * r * (0.9 + k * 0.35), cy + r * (0.75 + k * 0.3), r * 0.32);
    radialFillStroke(cr, cx + dir * r * (0.85 + k * 0.35), cy + r * (0.65 + k * 0.3), r * 0.4, white,
                     furs[colour], r * 0.07);
  }
}

void title(cairo_t* cr, double cx, double cy, double size) {
  // The shadow uses the same size and outline width as the yellow letters, so only the shift of
  // (6, 8) shows.
  outlinedText(cr, "KOLVANE", cx + 6, cy + 8, size, ink, ink, 16, Font::comic);
  outlinedText(cr, "KOLVANE", cx, cy, size, yellow, rgb(170, 20, 40), 16, Font::comic);
  // The second line follows `size`: at 78 it sits about 48 lower and is about 25 high.
  outlinedText(cr, "MULTIPLAYER", cx, cy + size * 0.62, size * 0.32, white, ink, 7, Font::sansBold);
}

// The title art keeps to the right-hand third: the sign-in forms and the menu buttons use the
// left two thirds, the mute toggle and Back the bottom right corner.
void menuTitle(Output& out) {
  Canvas c(W, H);
  cairo_t* cr = c.cr();
  backdrop(cr, rgb(30, 40, 110), rgb(190, 60, 40), 31);
  burst(cr, 845, 400, 60, 105, 12);
  fillStroke(cr, rgb(255, 240, 150), 5);
  outlinedText(cr, "VS", 845, 400, 56, rgb(230, 40, 40), ink, 8, Font::comic);
  // The two busts face each other from either side of the burst. They come after it so that their
  // fists lie on top.
  fighterBust(cr, 745, 385, 52, 0, false);
  fighterBust(cr, 948, 385, 52, 1, true);
  title(cr, 838, 150, 78);
  out.jpg(c, "images/kv_menu3.jpg");
}

// The controls: the pad moves; A jumps; B punches, picks up and uses the weapon; C the power-up.
void instructions(Output& out) {
  Canvas c(W, H);
  cairo_t* cr = c.cr();
  backdrop(cr, rgb(20, 50, 90), rgb(40, 110, 120), 41);
  outlinedText(cr, "HOW TO PLAY", W / 2.0, 52, 60, yellow, ink, 10, Font::comic);
  // The path is kept after the fill so that the border can follow the same rounded shape.
  auto panel = [&](double x, double y, double w, double h) {
    roundedRect(cr, x, y, w, h, 18);
    setColor(cr, rgb(0, 0, 0), 0.6);
    cairo_fill_preserve(cr);
    setColor(cr, white, 0.8);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  };
  // The pad.
  panel(30, 100, 300, 300);
  // Reads a picture saved earlier in this run, as do the button and item rows further down; the
  // names have to match those files.
  pastePng(cr, out, "images/dpad.png", 180, 230);
  outlinedText(cr, "Move", 180, 344, 34, white, ink, 6, Font::sansBold);
  outlinedText(cr, "or the arrow keys / W A S D", 180, 386, 17, rgb(220, 230, 240), ink, 0, Font::sans);
  // A keyboard key cap with its name.
  auto keyCap = [&](const char* name, double cx, double cy, double w) {
    roundedRect(cr, cx - w / 2, cy - 20, w, 40, 7);
    setColor(cr, rgb(235, 235, 240));
    cairo_fill_preserve(cr);
    setColor(cr, ink);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    outlinedText(cr, name, cx, cy, 22, ink, ink, 0, Font::sansBold);
  };
  // The buttons.
  struct Row {
    const char* button;
    const char* what;
    const char* more1;
    const char* more2;
    const char* key;
  };
  const Row rows[] = {
      {"images/buttonA.png", "Jump", "in the air, press B for a jump kick", "", "J"},
      {"images/buttonB.png", "Punch / pick up / weapon", "tap again and again for a 4-hit combo;",
       "with a bomb: hold to aim, let go to throw", "K"},
      {"images/buttonC.png", "Power-up", "unleash a held lightning or tornado", "", "L"},
  };
  panel(350, 100, 644, 390);
  for (int i = 0; i < 3; ++i) {
    // Rows are centred at 165, 287 and 409. The last line of text sits 46 lower, at 455, inside
    // the panel that ends at 490.
    const double y = 165 + i * 122;
    pastePng(cr, out, rows[i].button, 420, y, 0.8);
    plainText(cr, rows[i].what, 480, y - 8, 30, white, Font::sansBold);
    plainText(cr, rows[i].more1, 480, y + 22, 18, rgb(220, 230, 240), Font::sans);
    plainText(cr, rows[i].more2, 480, y + 46, 18, rgb(220, 230, 240), Font::sans);
    keyCap(rows[i].key, 950, y, 40);
  }
  panel(30, 420, 300, 70);
  outlinedText(cr, "A + B together:", 180, 443, 20, yellow, ink, 0, Font::sansBold);
  outlinedText(cr, "drop your weapon", 180, 470, 20, white, ink, 0, Font::sans);
  // The items.
  panel(30, 510, 860, 180);
  outlinedText(cr, "Pick these up with B", 460, 538, 24, yellow, ink, 4, Font::sansBold);
  struct Item {
    const char* image;
    const char* label;
  };
  const Item items[] = {{"images/gun.png", "gun"},         {"images/pistol.png", "pistol"},
                        {"images/stick.png", "stick"},     {"images/bomb.png", "bomb"},
                        {"images/aid.png", "+20 health"},  {"images/light.png", "lightning"},
                        {"images/tornado.png", "tornado"}};
  // The count and the spacing of 122 are fixed for seven items: the centres run from 95 to 827 in
  // a panel from 30 to 890. Another item needs both changed.
  for (int i = 0; i < 7; ++i) {
    const double x = 95 + i * 122;
    pastePng(cr, out, items[i].image, x, 605);
    outlinedText(cr, items[i].label, x, 665, 18, white, ink, 0, Font::sansBold);
  }
  // Leaving: the back key.
  panel(900, 510, 94, 180);
  outlinedText(cr, "Keys", 947, 538, 22, yellow, ink, 4, Font::sansBold);
  keyCap("Esc", 947, 600, 64);
  outlinedText(cr, "back", 947, 650, 20, white, ink, 0, Font::sansBold);
  outlinedText(cr, "Last fighter standing wins!", 440, 730, 30, yellow, ink, 6, Font::comic);
  out.jpg(c, "images/kv_menu4.jpg");
}

void startLogo(Output& out) {
  Canvas c(W, H);
  cairo_t* cr = c.cr();
  cairo_pattern_t* p = cairo_pattern_create_radial(W / 2.0, H / 2.0, 0, W / 2.0, H / 2.0, 600);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.16, 0.1, 0.3);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.02, 0.02, 0.06);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  // A hexagon emblem with an orbit ring.
  cairo_new_path(cr);
  // Corners are 60 degrees apart starting at 30, so one points straight up and one straight down.
  // They lie at y 170 and 430, the limits of the gradient.
  for (int i = 0; i < 6; ++i)
    cairo_line_to(cr, 512 + 130 * std::cos(M_PI / 6 + i * M_PI / 3), 300 + 130 * std::sin(M_PI / 6 + i * M_PI / 3));
  cairo_close_path(cr);
  gradientFillStroke(cr, 170, rgb(255, 170, 40), 430, rgb(220, 40, 90), 8, white);
  cairo_save(cr);
  cairo_translate(cr, 512, 300);
  cairo_rotate(cr, -0.4);
  // Applied to the circle before the tilt, this makes an ellipse of 175 by about 61. The restore
  // before the stroke keeps the ring's line equally thick all round.
  cairo_scale(cr, 1.0, 0.35);
  circle(cr, 0, 0, 175);
  cairo_restore(cr);
  setColor(cr, white);
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  // Painted after the ring, so the letter stands in front of it.
  outlinedText(cr, "O", 512, 300, 170, white, ink, 10, Font::sansBold);
  outlinedText(cr, "ORVEX", 512, 530, 110, white, rgb(220, 40, 90), 10, Font::sansBold);
  outlinedText(cr, "G A M E S", 512, 620, 44, rgb(255, 190, 60), ink, 0, Font::sansBold);
  out.jpg(c, "images/orvex.jpg");
}

void heading(Output& out, const std::string& text, const std::string& name) {
  Canvas c(480, 56);
  cairo_t* cr = c.cr();
  // The radius is half the height of 50, which makes the ends full half circles.
  roundedRect(cr, 3, 3, 474, 50, 25);
  gradientFillStroke(cr, 3, rgb(255, 120, 60), 53, rgb(200, 30, 60), 4, white);
  outlinedText(cr, text, 240, 28, 28, yellow, ink, 6, Font::comic, 440);
  out.png(c, name);
}

// A tile shows its match-up: every fighter's head, the local player's with a "YOU" tag.
void tile(Output& out, const std::string& name, const std::string& label, int bots, bool oneAgainstAll) {
  Canvas c(230, 150);
  cairo_t* cr = c.cr();
  framedPanel(cr, 230, 150, oneAgainstAll ? rgb(120, 40, 60) : rgb(40, 70, 140),
              oneAgainstAll ? rgb(60, 15, 30) : rgb(15, 25, 70), 4, 14);
  outlinedText(cr, label, 115, 28, 34, yellow, ink, 6, Font::comic);
  // `bots` leaves out the local player, who takes the first colour pair; the bots take the pairs
  // after it.
  const int fighters = bots + 1;
  if (oneAgainstAll) {
    catHead(cr, 42, 86, 24, furs[0], bands[0]);
    outlinedText(cr, "VS", 86, 88, 22, rgb(255, 80, 60), ink, 5, Font::comic);
    for (int i = 0; i < bots; ++i) {
      // Two columns 46 apart. With three bots the third is moved by 23, to x 147, and so is
      // centred below the other two.
      const double x = 124 + (i % 2) * 46 + (bots == 3 && i == 2 ? 23 : 0);
      // Two bots share one row level with the player's head; three or four use rows at 70 and 106
      // with smaller heads.
      const double y = bots == 2 ? 86 : 70 + (i / 2) * 36;
      catHead(cr, x + (bots == 2 ? 0 : 0), y, bots == 2 ? 20 : 15, furs[1 + i], bands[1 + i]);
    }
    outlinedText(cr, "YOU", 42, 122, 14, white, ink, 3, Font::sansBold);
  } else {
    const int perRow = fighters <= 4 ? fighters : 4;
    // Rounds up: six fighters at four per row give (6 + 3) / 4 = 2 rows.
    const int rows = (fighters + perRow - 1) / perRow;
    const double r = fighters == 2 ? 26 : fighters <= 4 ? 20 : 15;
    for (int i = 0; i < fighters; ++i) {
      const int row = i / perRow, col = i % perRow;
      // The last row may be short, and its real count is needed to centre it. With six fighters
      // the second row holds two.
      const int inRow = std::min(perRow, fighters - row * perRow);
      // Centres the row on x 115. With six fighters the step is 36, so the first row stands at 61,
      // 97, 133 and 169 and the second at 97 and 133.
      const double x = 115 + (col - (inRow - 1) / 2.0) * (r * 2.4);
      const double y = (rows == 1 ? 88 : 68 + row * 36);
      catHead(cr, x, y, r, furs[i], bands[i]);
    }
  }
  const std::string botsText = std::to_string(bots) + (bots == 1 ? " bot" : " bots");
  if (oneAgainstAll)
    outlinedText(cr, "vs " + botsText, 170, 130, 14, rgb(220, 230, 255), ink, 0, Font::sansBold);
  else
    outlinedText(cr, "free for all, you + " + botsText, 115, 130, 14, rgb(220, 230, 255), ink, 0, Font::sansBold);
  out.jpg(c, name);
}

// Neutral pictures of our own for the options screen's links.
void linkPicture(Output& out, const std::string& name, const std::string& text, Rgb top, Rgb bottom,
                 void (*icon)(cairo_t*)) {
  Canvas c(240, 100);
  cairo_t* cr = c.cr();
  framedPanel(cr, 240, 100, top, bottom, 4, 0);
  // The icon functions draw at fixed places in the left part of this canvas, up to about x 90,
  // which leaves the rest for the text centred at 162.
  icon(cr);
  outlinedText(cr, text, 162, 50, 24, white, ink, 5, Font::sansBold, 128);
  out.jpg(c, name);
}

void heartIcon(cairo_t* cr) {
  // Starts and ends at the lower tip. The halves mirror each other about x 42, and the middle
  // curves meet in the notch at (42, 34).
  cairo_move_to(cr, 42, 72);
  cairo_curve_to(cr, 10, 50, 14, 24, 30, 24);
  cairo_curve_to(cr, 38, 24, 42, 30, 42, 34);
  cairo_curve_to(cr, 42, 30, 46, 24, 54, 24);
  cairo_curve_to(cr, 70, 24, 74, 50, 42, 72);
  cairo_close_path(cr);
  fillStroke(cr, rgb(255, 80, 100), 4);
}

void friendsIcon(cairo_t* cr) {
  for (int i = 0; i < 2; ++i) {
    // The second figure stands 22 to the right and each body is 32 wide, so it partly covers the
    // first.
    const double x = 30 + i * 22;
    circle(cr, x, 38, 10);
    fillStroke(cr, white, 3);
    cairo_move_to(cr, x - 16, 74);
    cairo_curve_to(cr, x - 16, 52, x + 16, 52, x + 16, 74);
    cairo_close_path(cr);
    fillStroke(cr, white, 3);
  }
  outlinedText(cr, "+", 74, 36, 30, yellow, ink, 5, Font::sansBold);
}

void starsIcon(cairo_t* cr) {
  for (int i = 0; i < 3; ++i) {
    // The middle star sits at y 40 and the outer two at 56, which forms a low arch.
    burst(cr, 24 + i * 24, 50 + (i == 1 ? -10 : 6), 5, 12, 5);
    fillStroke(cr, yellow, 3);
  }
}

// A credits card: a title and the names of what the game is made with, no marks of others.
void creditsCard(Output& out, const std::string& name, const std::string& heading,
                 const std::vector<std::string>& lines, Rgb top, Rgb bottom) {
  Canvas c(280, 220);
  cairo_t* cr = c.cr();
  framedPanel(cr, 280, 220, top, bottom, 5, 0);
  outlinedText(cr, heading, 140, 34, 26, yellow, ink, 5, Font::sansBold, 250);
  // Shares the space from 62 to 204 equally: six lines get about 23.7 each and letters of about
  // 17.8, while three get about 47.3 and stop at the limit of 24.
  const double first = 62, last = 204, step = (last - first) / lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    outlinedText(cr, lines[i], 140, first + step * (i + 0.5), std::min(24.0, step * 0.75), white, ink, 0,
                 Font::sansBold, 250);
  out.jpg(c, name);
}

void downloadingThumb(Output& out) {
  Canvas c(thumbWidth, thumbHeight);
  cairo_t* cr = c.cr();
  // Drawn on a 192 x 144 grid.
  cairo_scale(cr, thumbWidth / 192.0, thumbHeight / 144.0);
  cairo_rectangle(cr, 0, 0, 192, 144);
  gradientFillStroke(cr, 0, rgb(60, 60, 80), 144, rgb(25, 25, 35), 0);
  cairo_rectangle(cr, 88, 26, 16, 34);
  fillStroke(cr, white, 0);
  // The head starts at 58 while the shaft ends at 60; the overlap keeps a seam from showing
  // between them.
  polygon(cr, {{72, 58}, {120, 58}, {96, 84}});
  fillStroke(cr, white, 0);
  cairo_rectangle(cr, 66, 90, 60, 6);
  fillStroke(cr, white, 0);
  outlinedText(cr, "Downloading...", 96, 118, 20, yellow, ink, 0, Font::sansBold);
  out.jpg(c, "images/downloading_thumb.jpg");
}

}  // namespace

void drawScreens(Output& out) {
  menuPlain(out);
  menuTitle(out);
  instructions(out);
  startLogo(out);
  heading(out, "EVERYONE AGAINST EVERYONE", "images/count/1vs1.png");
  heading(out, "ONE AGAINST ALL", "images/count/1vsX.png");
  // In a free-for-all the bot count is the total less one: "3 x 3" means six fighters, so five
  // bots.
  tile(out, "images/count/1x1.jpg", "1 x 1", 1, false);
  tile(out, "images/count/2x2.jpg", "2 x 2", 3, false);
  tile(out, "images/count/3x3.jpg", "3 x 3", 5, false);
  tile(out, "images/count/4x4.jpg", "4 x 4", 7, false);
  // Here the player stands alone, so the bot count equals the second number of the label.
  tile(out, "images/count/1x2.jpg", "1 x 2", 2, true);
  tile(out, "images/count/1x3.jpg", "1 x 3", 3, true);
  tile(out, "images/count/1x4.jpg", "1 x 4", 4, true);
  linkPicture(out, "images/facebook_like.jpg", "Like our page", rgb(240, 110, 40), rgb(170, 40, 30), heartIcon);
  linkPicture(out, "images/facebook_invite.jpg", "Invite friends", rgb(40, 170, 110), rgb(20, 90, 60),
              friendsIcon);
  linkPicture(out, "images/google_play.jpg", "Rate the game", rgb(130, 70, 200), rgb(60, 30, 120), starsIcon);
  // The text size follows the number of lines, so adding a library to a card makes all its lines
  // smaller once they no longer fit at 24.
  creditsCard(out, "images/glider.jpg", "Network & data",
              {"libcurl", "libmicrohttpd", "nlohmann-json", "SQLite", "libsodium", "OpenSSL"}, rgb(40, 120, 180),
              rgb(20, 50, 100));
  creditsCard(out, "images/engine.jpg", "Made with", {"SDL2", "SDL2_image, _ttf, _mixer", "Box2D physics"}, rgb(220, 90, 40), rgb(130, 30, 40));
  creditsCard(out, "images/spriter.jpg", "Art & sound",
              {"Cairo", "espeak-ng", "SoX", "LAME", "Liberation, DejaVu", "Comic Neue font"}, rgb(120, 60, 170),
              rgb(50, 20, 90));
  downloadingThumb(out);
}

}  // namespace art
