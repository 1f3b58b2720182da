#include "tools/fighter/explosion_art.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace fighterart {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int spikes = 14, puffs = 11;

// Fixed jitter, the same on every build, so that the blast keeps its shape from frame to frame.
struct Jitter {
    std::array<double, spikes * 2> spike{};
    std::array<double, puffs> puffAngle{}, puffSize{};
    Jitter() {
        std::uint32_t s = 20270101u;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            return (s >> 8) / double(1u << 24);
        };
        for (double& v : spike) v = next();
        for (int i = 0; i < puffs; ++i) {
            puffAngle[i] = (i + 0.5 * next()) * 2 * pi / puffs;
            puffSize[i] = 0.75 + 0.5 * next();
        }
    }
};
const Jitter jitter;

// Radius of the fireball, heat of its core, share of smoke and overall opacity per frame.
constexpr double radius[explosionFrames] = {0.35, 0.72, 0.96, 1.0, 1.0, 1.0, 0.98, 0.95, 0.9, 0.84};
constexpr double heat[explosionFrames] = {1, 1, 1, 0.9, 0.75, 0.55, 0.35, 0.18, 0.06, 0};
constexpr double smoke[explosionFrames] = {0, 0, 0.1, 0.25, 0.45, 0.62, 0.78, 0.88, 0.92, 0.95};
constexpr double opacity[explosionFrames] = {1, 1, 1, 1, 1, 1, 0.95, 0.8, 0.58, 0.32};

void star(cairo_t* cr, double r, double depth, double turn) {
    for (int i = 0; i < spikes * 2; ++i) {
        double a = turn + i * pi / spikes;
        double k = i % 2 ? 1 - depth * (0.6 + 0.4 * jitter.spike[i]) : 1 - 0.08 * jitter.spike[i];
        double x = std::cos(a) * r * k, y = std::sin(a) * r * k;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void fill(cairo_t* cr, double r, double g, double b, double a) { cairo_set_source_rgba(cr, r, g, b, a); }

}  // namespace

void drawExplosion(cairo_t* cr, int i) {
    const double R = explosionFullRadius * radius[i], fire = heat[i], fog = smoke[i];
    cairo_save(cr);
    cairo_push_group(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Shock ring of the first frames.
    if (i >= 1 && i <= 3) {
        cairo_arc(cr, 0, 0, R * (0.86 + 0.04 * i), 0, 2 * pi);
        cairo_set_line_width(cr, 10 - 2.5 * i);
        fill(cr, 1, 0.95, 0.7, 0.8);
        cairo_stroke(cr);
    }
    // Smoke puffs round the rim, growing as the fire dies.
    for (int p = 0; p < puffs; ++p) {
        double a = jitter.puffAngle[p] + i * 0.04;
        double d = R * (0.55 + 0.1 * fog), pr = R * 0.36 * jitter.puffSize[p] * (0.6 + 0.5 * fog);
        double g = 0.30 + 0.25 * fog;
        cairo_arc(cr, std::cos(a) * d, std::sin(a) * d, pr, 0, 2 * pi);
        fill(cr, g, g * 0.95, g * 0.92, 0.25 + 0.75 * fog);
        cairo_fill_preserve(cr);
        fill(cr, 0.15, 0.12, 0.1, 0.6 * fog);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    // Fire: red rim, orange body, yellow core, white heart.
    if (fire > 0) {
        star(cr, R, 0.28, 0.1 * i);
        fill(cr, 0.86, 0.14, 0.06, fire > 0.3 ? 1 : fire / 0.3);
        cairo_fill_preserve(cr);
        fill(cr, 0.35, 0.05, 0.02, fire);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        star(cr, R * 0.78, 0.3, 0.1 * i + 0.2);
        fill(cr, 1.0, 0.52, 0.08, fire);
        cairo_fill(cr);
        star(cr, R * 0.52 * (0.6 + 0.4 * fire), 0.25, 0.1 * i + 0.4);
        fill(cr, 1.0, 0.88, 0.2, fire);
        cairo_fill(cr);
        cairo_arc(cr, 0, 0, R * 0.22 * fire, 0, 2 * pi);
        fill(cr, 1, 1, 0.92, fire);
        cairo_fill(cr);
    } else {
        cairo_arc(cr, 0, 0, R * 0.5, 0, 2 * pi);
        fill(cr, 0.5, 0.48, 0.46, 0.9);
        cairo_fill(cr);
    }
    // Flying debris while the blast is young.
    if (i >= 1 && i <= 5) {
        for (int p = 0; p < 8; ++p) {
            double a = p * 2 * pi / 8 + 0.3, d = R * (0.7 + 0.07 * i);
            cairo_save(cr);
            cairo_translate(cr, std::cos(a) * d, std::sin(a) * d);
            cairo_rotate(cr, a + i);
            cairo_rectangle(cr, -4, -3, 8, 6);
            cairo_restore(cr);
            fill(cr, 0.2, 0.12, 0.08, 1 - i * 0.15);
            cairo_fill(cr);
        }
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity[i]);
    cairo_restore(cr);
}

}  // namespace fighterart
