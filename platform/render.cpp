// Drawing the display tree with an SDL renderer (the window's, or the software one on a surface).
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/runtime_impl.h"

namespace platform {

using detail::Affine;
using detail::Node;

namespace {

// Draws one frame by walking the display tree from the root, handing down a combined transform and
// a combined alpha. Pictures and text go to SDL as textures, while shapes and lines become
// triangles: points in the object's own box are carried through its transform into a shared vertex
// list, which is then sent in one call. The frame entry point sets the window's scale and clears
// before the walk, and presents or flushes after it. Later siblings cover earlier ones, because
// the walk follows child order.
struct Pt {
    double x, y;
};

// Clamped before the cast, since converting a double outside 0 to 255 to Uint8 is undefined. An
// alpha of 200 at 0.5 gives 100.
SDL_Color withAlpha(Color c, double alpha) {
    return SDL_Color{c.r, c.g, c.b, static_cast<Uint8>(std::clamp(c.a * alpha, 0.0, 255.0))};
}

int segmentsFor(double radius, const Affine& m) {
    // The longer of the two transformed axes, so rotation does not change the count. The window's
    // stretch is not part of m.
    double s = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    int n = static_cast<int>(radius * s / 2);
    n = std::clamp(n, 12, 72);
    // Rounded up to a multiple of 4, so that outline() can share the segments evenly among four
    // corners: radius 50 at scale 1 gives 25, then 28.
    return (n + 3) / 4 * 4;
}

/// The outline of a filled shape in its box, moved inward by `inset` (outward when negative).
std::vector<Pt> outline(const Node& n, double inset, int segments) {
    // The number of points depends on the kind and `segments`, never on `inset`; drawShape() pairs
    // an outer and an inner outline by index and relies on this.
    std::vector<Pt> pts;
    const double w = n.width, h = n.height;
    if (n.kind == ObjectKind::rect) {
        pts = {{inset, inset}, {w - inset, inset}, {w - inset, h - inset}, {inset, h - inset}};
        return pts;
    }
    if (n.kind == ObjectKind::circle) {
        const double r = std::max(0.0, w / 2 - inset);
        for (int i = 0; i < segments; ++i) {
            double a = 2 * M_PI * i / segments;
            pts.push_back({w / 2 + r * std::cos(a), h / 2 + r * std::sin(a)});
        }
        return pts;
    }
    // Rounded rectangle: four quarter arcs, clockwise from the top-right corner.
    const double r = std::max(0.0, n.cornerRadius - inset);
    const int per = std::max(2, segments / 4);
    const Pt centres[4] = {{w - n.cornerRadius, n.cornerRadius},
                           {w - n.cornerRadius, h - n.cornerRadius},
                           {n.cornerRadius, h - n.cornerRadius},
                           {n.cornerRadius, n.cornerRadius}};
    for (int k = 0; k < 4; ++k) {
        // With y down, -90 degrees points up, so corner 0 runs from the top edge round to the
        // right edge.
        double a0 = -M_PI / 2 + k * M_PI / 2;
        // Both ends of the arc are included; the straight sides are simply the gaps between one
        // arc's last point and the next one's first.
        for (int i = 0; i <= per; ++i) {
            double a = a0 + (M_PI / 2) * i / per;
            pts.push_back({centres[k].x + r * std::cos(a), centres[k].y + r * std::sin(a)});
        }
    }
    return pts;
}

class Painter {
public:
    explicit Painter(Runtime::Impl& im) : im_(im) {}

    void draw(const Node& n, const Affine& parent, double parentAlpha) {
        // Returning here skips the whole subtree, so a hidden group hides its children.
        if (n.gone || !n.visible) return;
        const double a = parentAlpha * n.alpha;
        if (a <= 0) return;
        const Affine m = parent * detail::localTransform(n);
        switch (n.kind) {
            case ObjectKind::group:
                for (auto& c : n.children) draw(*c, m, a);
                break;
            case ObjectKind::image:
            case ObjectKind::sprite:
                drawPicture(n, m, a, Color{});
                break;
            case ObjectKind::text:
                // The colour's own alpha is folded in here, because the tint passes on only red,
                // green and blue.
                if (n.text) drawPicture(n, m, a * n.text->color.a / 255.0, n.text->color);
                break;
            case ObjectKind::circle:
            case ObjectKind::rect:
            case ObjectKind::roundedRect:
                drawShape(n, m, a);
                break;
            case ObjectKind::line:
                drawLine(n, m, a);
                break;
            case ObjectKind::none:
                break;
        }
    }

private:
    void drawPicture(const Node& n, const Affine& m, double alpha, Color tint) {
        if (!n.picture || n.src.w <= 0 || n.src.h <= 0) return;
        SDL_Texture* tex = im_.textureOf(*n.picture);
        if (!tex) return;
        const Uint8 alphaMod = static_cast<Uint8>(std::clamp(alpha * 255.0, 0.0, 255.0));
        // A texture keeps its modulation and blend mode between draws, so they are set again for
        // every picture.
        SDL_SetTextureAlphaMod(tex, alphaMod);
        SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
        // An opaque picture (a backdrop) is copied, not blended: the same pixels for less work.
        SDL_SetTextureBlendMode(tex, n.picture->opaque && alphaMod == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const double x0 = n.dst.x, y0 = n.dst.y, x1 = n.dst.x + n.dst.w, y1 = n.dst.y + n.dst.h;
        // A half turn also lands here: b and c are almost zero, a and d negative, and the two
        // flips together give the rotation.
        if (std::abs(m.b) < 1e-9 && std::abs(m.c) < 1e-9) {
            // No rotation: a plain copy, flipped for negative scales.
            double ax, ay, bx, by;
            m.apply(x0, y0, ax, ay);
            m.apply(x1, y1, bx, by);
            // A negative scale swaps the corners, hence min and abs: x from 0 to 40, mirrored
            // about 0 and moved by 100, maps to 100 and 60, giving left 60 and width 40.
            SDL_FRect r{static_cast<float>(std::min(ax, bx)), static_cast<float>(std::min(ay, by)),
                        static_cast<float>(std::abs(bx - ax)), static_cast<float>(std::abs(by - ay))};
            int flip = SDL_FLIP_NONE;
            if (m.a < 0) flip |= SDL_FLIP_HORIZONTAL;
            if (m.d < 0) flip |= SDL_FLIP_VERTICAL;
            SDL_RenderCopyExF(im_.renderer, tex, &n.src, &r, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
            return;
        }
        // SDL_RenderGeometry takes texture coordinates from 0 to 1, not pixels: a source at x 64,
        // 64 wide, in a 256 px picture runs from 0.25 to 0.5.
        const float tw = static_cast<float>(n.picture->surface->w), th = static_cast<float>(n.picture->surface->h);
        const float u0 = n.src.x / tw, v0 = n.src.y / th, u1 = (n.src.x + n.src.w) / tw, v1 = (n.src.y + n.src.h) / th;
        const SDL_Color white{255, 255, 255, 255};
        SDL_Vertex v[4];
        const double px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            double sx, sy;
            m.apply(px[i], py[i], sx, sy);
            v[i] = SDL_Vertex{{static_cast<float>(sx), static_cast<float>(sy)}, white, {us[i], vs[i]}};
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(im_.renderer, tex, v, 4, idx, 6);
    }

    void vertex(const Affine& m, Pt p, SDL_Color c) {
        double sx, sy;
        m.apply(p.x, p.y, sx, sy);
        verts_.push_back(SDL_Vertex{{static_cast<float>(sx), static_cast<float>(sy)}, c, {0, 0}});
    }

    // Without indices SDL reads every three vertices as one triangle, so callers must add them in
    // threes. Blending comes from the renderer's draw blend mode, set in Runtime::create. Clearing
    // leaves the list empty for the next shape.
    void flush() {
        if (!verts_.empty()) SDL_RenderGeometry(im_.renderer, nullptr, verts_.data(), static_cast<int>(verts_.size()), nullptr, 0);
        verts_.clear();
    }

    void drawShape(const Node& n, const Affine& m, double alpha) {
        const int seg = segmentsFor(std::max(n.width, n.height) / 2, m);
        if (n.fill.a > 0) {
            auto pts = outline(n, 0, seg);
            const SDL_Color c = withAlpha(n.fill, alpha);
            const Pt centre{n.width / 2, n.height / 2};
            // A fan around the centre, which covers the shape exactly because these outlines are
            // convex. The modulo closes it from the last point to the first.
            for (std::size_t i = 0; i < pts.size(); ++i) {
                vertex(m, centre, c);
                vertex(m, pts[i], c);
                vertex(m, pts[(i + 1) % pts.size()], c);
            }
            flush();
        }
        if (n.strokeWidth > 0 && n.stroke.a > 0) {
            // The stroke straddles the edge: a width of 4 on a 100 px wide rect spans -2 to 2 on
            // the left and 98 to 102 on the right.
            auto outer = outline(n, -n.strokeWidth / 2, seg), inner = outline(n, n.strokeWidth / 2, seg);
            const SDL_Color c = withAlpha(n.stroke, alpha);
            for (std::size_t i = 0; i < outer.size(); ++i) {
                std::size_t j = (i + 1) % outer.size();
                // Two triangles fill the strip between outline edge i to j and its inner
                // counterpart.
                vertex(m, outer[i], c);
                vertex(m, outer[j], c);
                vertex(m, inner[j], c);
                vertex(m, outer[i], c);
                vertex(m, inner[j], c);
                vertex(m, inner[i], c);
            }
            flush();
        }
    }

    void drawLine(const Node& n, const Affine& m, double alpha) {
        if (n.strokeWidth <= 0 || n.stroke.a == 0) return;
        double dx = n.lx2 - n.lx1, dy = n.ly2 - n.ly1, len = std::hypot(dx, dy);
        // A line without length has no direction; the division by len below would give NaN.
        if (len <= 0) return;
        // Half the width along the normal: from (0, 0) to (10, 0) with width 4 the offset is (0,
        // 2), so the quad covers y -2 to 2 and ends flat at both points.
        const double hx = -dy / len * n.strokeWidth / 2, hy = dx / len * n.strokeWidth / 2;
        const SDL_Color c = withAlpha(n.stroke, alpha);
        const Pt p[4] = {{n.lx1 + hx, n.ly1 + hy}, {n.lx2 + hx, n.ly2 + hy}, {n.lx2 - hx, n.ly2 - hy}, {n.lx1 - hx, n.ly1 - hy}};
        for (int i : {0, 1, 2, 0, 2, 3}) vertex(m, p[i], c);
        flush();
    }

    Runtime::Impl& im_;
    std::vector<SDL_Vertex> verts_;
};

}  // namespace

void Runtime::Impl::render() {
    if (!renderer) return;
    if (window) {
        // The content area is stretched to the whole window, both ways.
        int ow = 0, oh = 0;
        // Read every frame, so a resized window takes effect at once; a 1536x768 output gives
        // scales 1.5 and 1. Headless needs no scale, its surface being content-sized.
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
        if (ow > 0 && oh > 0)
            SDL_RenderSetScale(renderer, static_cast<float>(ow) / contentWidth, static_cast<float>(oh) / contentHeight);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    Painter(*this).draw(*root, Affine{}, 1.0);
    // Headless there is nothing to present, but SDL may still hold queued commands; the flush
    // makes the pixels reach the target surface.
    if (window)
        SDL_RenderPresent(renderer);
    else
        SDL_RenderFlush(renderer);
}

}  // namespace platform
