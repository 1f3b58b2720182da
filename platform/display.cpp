/*
 * Builds and changes the tree of Nodes behind the display list, and keeps the pictures and fonts
 * that images and texts use. A factory function fills a Node, works out its size, places it and
 * attaches it last to a parent group, whose children list then owns it. Handles such as
 * DisplayObject share that Node and check that it is alive before they use it. Removal empties a
 * whole subtree and marks its nodes gone, so handles that are still held act as null ones. The
 * root, the scenes' layer and the caches live in Runtime::Impl, reached through core().
 */
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/runtime_impl.h"

namespace platform {

using detail::Node;

namespace detail {

// False for a null pointer and for a node that was removed but is still held by some handle.
bool alive(const std::shared_ptr<Node>& n) { return n && !n->gone; }

Picture::~Picture() {
    dropTexture();
    if (surface) SDL_FreeSurface(surface);
}

namespace {

/// Whether every pixel of an ARGB8888 surface has full alpha.
bool fullyOpaque(const SDL_Surface& s) {
    // ARGB8888: alpha is the top byte of each pixel.
    if (s.format->format != SDL_PIXELFORMAT_ARGB8888) return false;
    for (int y = 0; y < s.h; ++y) {
        // Rows are stepped by pitch, in bytes, because a surface may pad its rows beyond w * 4.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s.pixels) + y * s.pitch);
        for (int x = 0; x < s.w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

}  // namespace

// Lets go of the GPU copy only. The surface stays, so textureOf() can make the texture again, and
// the cleared pointer is what tells it to.
void Picture::dropTexture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
}

// Gives the reference point as an offset from the top-left corner of the unscaled box. A 100 x 40
// box gives (50, 20) for center, (50, 0) for topCenter and (100, 40) for bottomRight. The size
// must be set before this is called.
void Node::refOffset(double& ox, double& oy) const {
    // A group has no box of its own, so its x/y stand for its local origin, whatever its children
    // cover.
    if (kind == ObjectKind::group) {
        ox = oy = 0;
        return;
    }
    // A line turns about its first point, which may be any corner of its box, so this case comes
    // before the named points.
    if (refIsFirstPoint) {
        ox = lx1;
        oy = ly1;
        return;
    }
    double fx = 0.5, fy = 0.5;
    switch (ref) {
        case ReferencePoint::center: break;
        case ReferencePoint::topLeft: fx = 0, fy = 0; break;
        case ReferencePoint::topCenter: fy = 0; break;
        case ReferencePoint::topRight: fx = 1, fy = 0; break;
        case ReferencePoint::centerLeft: fx = 0; break;
        case ReferencePoint::centerRight: fx = 1; break;
        case ReferencePoint::bottomLeft: fx = 0, fy = 1; break;
        case ReferencePoint::bottomCenter: fy = 1; break;
        case ReferencePoint::bottomRight: fx = 1, fy = 1; break;
    }
    ox = fx * width;
    oy = fy * height;
}

// Maps the node's own coordinates, with (0, 0) at the top-left of its box, to those of its parent.
Affine localTransform(const Node& n) {
    double ox, oy;
    n.refOffset(ox, oy);
    const double r = n.rotation * M_PI / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    // T(x, y) * R * S * T(-ox, -oy)
    Affine m;
    m.a = cs * n.xScale;
    m.b = sn * n.xScale;
    m.c = -sn * n.yScale;
    m.d = cs * n.yScale;
    // The shift is chosen so that (ox, oy) lands exactly on (x, y). A 100 x 40 box with its centre
    // at (200, 100) and scale 2 gets e = 200 - 2 * 50 = 100 and f = 100 - 2 * 20 = 60, so it
    // covers (100, 60) to (300, 140).
    m.e = n.x - (m.a * ox + m.c * oy);
    m.f = n.y - (m.b * ox + m.d * oy);
    return m;
}

Affine worldTransform(const Node& n) {
    Affine m = localTransform(n);
    // Each parent is multiplied on the left, so that a point passes through the innermost
    // transform first and the root's last.
    for (const Node* p = n.parent; p; p = p->parent) m = localTransform(*p) * m;
    return m;
}

// Finds the box of n after m. The transform of n itself must already be part of m, and the caller
// chooses the space: width() passes the identity, contentBounds() the world transform. Returns
// false and leaves out untouched when a group holds nothing with a box.
bool boundsUnder(const Node& n, const Affine& m, Bounds& out) {
    if (n.kind == ObjectKind::group) {
        bool any = false;
        for (auto& c : n.children) {
            if (c->gone) continue;
            Bounds b;
            // An empty group is skipped, as its default box at (0, 0) would stretch the result to
            // the origin. Invisible children do count.
            if (!boundsUnder(*c, m * localTransform(*c), b)) continue;
            // The first box replaces out instead of being merged, because the caller's starting
            // value is no real box.
            if (!any)
                out = b;
            else
                out = {std::min(out.xMin, b.xMin), std::min(out.yMin, b.yMin), std::max(out.xMax, b.xMax),
                       std::max(out.yMax, b.yMax)};
            any = true;
        }
        return any;
    }
    // All four corners are mapped, since after a rotation or a flip any of them can be the
    // outermost. A 100 x 40 box turned by 90 degrees comes out 40 wide and 100 high.
    const double xs[4] = {0, n.width, 0, n.width}, ys[4] = {0, 0, n.height, n.height};
    for (int i = 0; i < 4; ++i) {
        double px, py;
        m.apply(xs[i], ys[i], px, py);
        if (i == 0)
            out = {px, py, px, py};
        else
            out = {std::min(out.xMin, px), std::min(out.yMin, py), std::max(out.xMax, px), std::max(out.yMax, py)};
    }
    return true;
}

// Makes the parent's children list an owner of the node. The node points back with a raw pointer,
// which avoids a cycle of owners.
void attach(const std::shared_ptr<Node>& node, const Group& parent) {
    auto* c = core();
    if (parent.node() && parent.node()->gone) {
        // Made by a late callback into a group that went: not made at all. The stage is only
        // for a null group, or the object would turn up over whatever is shown now.
        node->gone = true;
        node->picture.reset();
        return;
    }
    std::shared_ptr<Node> p = parent.valid() ? parent.node() : (c ? c->root : nullptr);
    // Without a parent and without a root the node stays unattached, kept only by its handle.
    if (!p) return;
    node->parent = p.get();
    p->children.push_back(node);
}

// Renders the text anew and sets the picture, source, destination and size of the node. It leaves
// x/y alone, so a text that changes its size grows or shrinks about its reference point.
void updateText(Node& n) {
    auto* c = core();
    if (!c || !n.text) return;
    TextState& t = *n.text;
    TTF_Font* f = c->font(t.fontPath, t.fontSize);
    // The old picture goes first, so an empty text or a font that fails to open shows nothing
    // instead of the former text.
    n.picture.reset();
    double w = t.boxWidth, h = t.boxHeight;
    if (f && !t.text.empty()) {
        // The picture is always rendered white and the colour is kept apart in TextState, so
        // setColor() needs no new rendering.
        const SDL_Color white{255, 255, 255, 255};
        // A wrap width of 0 makes SDL_ttf break lines only at newline characters.
        int wrap = t.boxWidth > 0 ? static_cast<int>(t.boxWidth) : 0;
        // The alignment is a state of the font, and texts with the same path and size share one
        // font, so it must be set before each rendering.
        TTF_SetFontWrappedAlign(f, t.align == TextAlign::center  ? TTF_WRAPPED_ALIGN_CENTER
                                   : t.align == TextAlign::right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                 : TTF_WRAPPED_ALIGN_LEFT);
        SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, t.text.c_str(), white, static_cast<Uint32>(wrap));
        if (s) {
            auto pic = std::make_shared<detail::Picture>();
            pic->surface = s;
            // The picture is tracked but not put in the pictures cache, so it is freed once the
            // node lets go of it.
            c->trackPicture(pic);
            n.picture = pic;
            if (w <= 0) w = s->w;
            if (h <= 0) h = s->h;
            // Cuts the picture to the box. A rendering of 80 x 48 in a box of 100 x 30 keeps 80 x
            // 30, and centred it starts at dx = (100 - 80) / 2 = 10.
            int sh = std::min(s->h, static_cast<int>(std::ceil(h)));
            int sw = std::min(s->w, static_cast<int>(std::ceil(w)));
            n.src = {0, 0, sw, sh};
            double dx = 0;
            if (t.align == TextAlign::center) dx = (w - sw) / 2;
            if (t.align == TextAlign::right) dx = w - sw;
            n.dst = {static_cast<float>(dx), 0.0f, static_cast<float>(sw), static_cast<float>(sh)};
        }
    }
    // An empty text without a box height still gets the height of one line of its font.
    if (h <= 0 && f) h = TTF_FontHeight(f);
    n.width = std::max(0.0, w);
    n.height = std::max(0.0, h);
}

// Carries position and rotation from the node to its Box2D body, from pixels to physics units and
// from degrees to radians. The node's x/y are used as they are, without the transforms of its
// groups.
void syncBodyToNode(Node& n) {
    auto* c = core();
    if (!c || !n.body || !n.body->body) return;
    b2Body* b = n.body->body;
    float angle = n.rotation * M_PI / 180.0;
    b->SetTransform(b2Vec2(static_cast<float>(n.x / pixelsPerUnit), static_cast<float>(n.y / pixelsPerUnit)), angle);
    // Read back from the body, so that the record holds the same rounded floats that Box2D keeps.
    n.body->syncedPosition = b->GetPosition();
}

}  // namespace detail

// Returns the shared picture of a file, or null when the name is refused or the file cannot be
// read. A failure is not cached, so the next call tries again.
std::shared_ptr<detail::Picture> Runtime::Impl::loadPicture(const std::string& file, BaseDir dir) {
    auto path = pathForFile(file, dir);
    if (!path) {
        logLine("platform: refused image name \"" + file + "\"");
        return nullptr;
    }
    // The key is the resolved path, so names that lead to the same path share one picture.
    auto key = path->string();
    if (auto it = pictures.find(key); it != pictures.end()) return it->second;
    SDL_Surface* raw = IMG_Load(key.c_str());
    if (!raw) {
        logLine("platform: cannot load image \"" + file + "\": " + IMG_GetError());
        return nullptr;
    }
    // One pixel format for every image file, which fullyOpaque() needs to be able to find the
    // alpha byte.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return nullptr;
    auto pic = std::make_shared<detail::Picture>();
    pic->surface = s;
    pic->opaque = detail::fullyOpaque(*s);
    pictures[key] = pic;
    trackPicture(pic);
    return pic;
}

void Runtime::Impl::trackPicture(const std::shared_ptr<detail::Picture>& pic) {
    // A text makes a new picture on every change (a clock, a score): forget the dead ones
    // before the list grows, so that a text set every frame costs no memory over time.
    if (allPictures.size() >= pictureSweepAt) {
        std::erase_if(allPictures, [](const std::weak_ptr<detail::Picture>& w) { return w.expired(); });
        // The limit is set to twice the number left, and at least 64, so sweeps stay rare: with
        // 100 live pictures the next one comes at 200 entries.
        pictureSweepAt = std::max<std::size_t>(64, allPictures.size() * 2);
    }
    allPictures.push_back(pic);
}

// Makes the texture at first use and keeps it in the picture. When SDL cannot make it the result
// is null, and the next call tries again.
SDL_Texture* Runtime::Impl::textureOf(detail::Picture& p) {
    if (!p.texture && p.surface) {
        p.texture = SDL_CreateTextureFromSurface(renderer, p.surface);
    }
    return p.texture;
}

// Opens each pair of path and size once. The cache keeps the font, so callers must not close it.
TTF_Font* Runtime::Impl::font(const std::string& path, int size) {
    auto key = std::make_pair(path, size);
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    if (!f) logLine("platform: cannot open font \"" + path + "\": " + TTF_GetError());
    // A failed open is stored as null too, so it is logged once and not at every text update.
    fonts[key] = f;
    return f;
}

// Empties the subtree from the leaves up. It does not touch the parent's list, so the caller must
// take n out of it first, as removeSelf() does. Handles may keep the Node itself in memory, which
// is why its body, listeners and picture are released here.
void Runtime::Impl::removeNodeTree(Node& n) {
    for (auto& c : n.children) removeNodeTree(*c);
    n.children.clear();
    n.gone = true;
    // The body is taken out through removeBody() while n.body still exists; the reset then frees
    // the record.
    if (n.body) removeBody(*n.body);
    n.body.reset();
    n.touch.clear();
    n.tap.clear();
    if (n.sprite) n.sprite->listeners.clear();
    n.picture.reset();
}

namespace {

// The raw pointer stays good only as long as the handle it came from, or another owner, holds the
// node.
Node* live(const std::shared_ptr<Node>& n) { return detail::alive(n) ? n.get() : nullptr; }

// Getters return text by reference, so null objects need a string that outlives the call.
const std::string& emptyString() {
    static const std::string s;
    return s;
}

std::shared_ptr<Node> makeNode(ObjectKind kind) {
    auto n = std::make_shared<Node>();
    n->kind = kind;
    return n;
}

/// Puts a new leaf of box w x h with its top-left corner at (left, top).
void placeTopLeft(Node& n, double left, double top) {
    // x/y belong to the reference point, so the offset is added. A 100 x 40 box at (10, 20) gets
    // its centre as position: (60, 40). Width and height must be set before.
    double ox, oy;
    n.refOffset(ox, oy);
    n.x = left + ox;
    n.y = top + oy;
}

// Turns a font name into a path: absolute paths as they are, names with a folder from the
// resources, bare names from the resources' fonts and then the system folders.
std::string findFontFile(const std::string& font) {
    namespace fs = std::filesystem;
    // With an error code, a folder that is absent or unreadable counts as not found instead of
    // throwing.
    std::error_code ec;
    fs::path p(font);
    if (p.is_absolute()) return font;
    if (font.find('/') != std::string::npos) {
        auto r = pathForFile(font, BaseDir::resource);
        // An empty result means the name was refused; newText() then returns a null text.
        return r ? r->string() : std::string();
    }
    if (auto r = pathForFile("fonts/" + font, BaseDir::resource); r && fs::is_regular_file(*r, ec)) return r->string();
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/opentype/comic-neue/",
                            "/usr/share/fonts/truetype/", "/usr/share/fonts/opentype/"}) {
        fs::path c = fs::path(dir) / font;
        if (fs::is_regular_file(c, ec)) return c.string();
    }
    // Walks the whole font tree as the last resort, and stops at the first error.
    for (auto it = fs::recursive_directory_iterator("/usr/share/fonts", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == font) return it->path().string();
    // Nothing was found: the bare name goes back, so that opening it fails and is logged with that
    // name.
    return font;
}

}  // namespace

// ---- DisplayObject ----

bool DisplayObject::valid() const { return detail::alive(node_); }
ObjectKind DisplayObject::kind() const { return valid() ? node_->kind : ObjectKind::none; }
double DisplayObject::x() const { return valid() ? node_->x : 0; }
double DisplayObject::y() const { return valid() ? node_->y : 0; }
// Goes through setPosition(), so that the body follows a change of one coordinate as well.
void DisplayObject::setX(double v) { setPosition(v, y()); }
void DisplayObject::setY(double v) { setPosition(x(), v); }
void DisplayObject::setPosition(double px, double py) {
    if (Node* n = live(node_)) {
        n->x = px;
        n->y = py;
        detail::syncBodyToNode(*n);
    }
}
double DisplayObject::xScale() const { return valid() ? node_->xScale : 0; }
double DisplayObject::yScale() const { return valid() ? node_->yScale : 0; }
// The body is not synced here, as a Box2D body's transform has a position and an angle but no
// scale.
void DisplayObject::setXScale(double s) {
    if (Node* n = live(node_)) n->xScale = s;
}
void DisplayObject::setYScale(double s) {
    if (Node* n = live(node_)) n->yScale = s;
}
void DisplayObject::setScale(double sx, double sy) {
    setXScale(sx);
    setYScale(sy);
}
double DisplayObject::rotation() const { return valid() ? node_->rotation : 0; }
void DisplayObject::setRotation(double deg) {
    if (Node* n = live(node_)) {
        n->rotation = deg;
        detail::syncBodyToNode(*n);
    }
}
double DisplayObject::alpha() const { return valid() ? node_->alpha : 0; }
void DisplayObject::setAlpha(double a) {
    if (Node* n = live(node_)) n->alpha = std::clamp(a, 0.0, 1.0);
}
bool DisplayObject::isVisible() const { return valid() && node_->visible; }
void DisplayObject::setVisible(bool v) {
    if (Node* n = live(node_)) n->visible = v;
}
bool DisplayObject::isHitTestable() const { return valid() && node_->hitTestable; }
void DisplayObject::setHitTestable(bool v) {
    if (Node* n = live(node_)) n->hitTestable = v;
}
double DisplayObject::width() const {
    if (!valid()) return 0;
    if (node_->kind != ObjectKind::group) return node_->width;
    Bounds b;
    // The identity leaves out the group's own scale and rotation, while those of its children
    // count: a child 50 wide at xScale 2 makes the group 100 wide.
    return detail::boundsUnder(*node_, {}, b) ? b.xMax - b.xMin : 0;
}
double DisplayObject::height() const {
    if (!valid()) return 0;
    if (node_->kind != ObjectKind::group) return node_->height;
    Bounds b;
    return detail::boundsUnder(*node_, {}, b) ? b.yMax - b.yMin : 0;
}
void DisplayObject::setReferencePoint(ReferencePoint p) {
    Node* n = live(node_);
    if (!n || n->kind == ObjectKind::group) return;
    double ox1, oy1, ox2, oy2;
    // The old offset must be read before ref changes. For a line, the change also ends the use of
    // its first point.
    n->refOffset(ox1, oy1);
    n->ref = p;
    n->refIsFirstPoint = false;
    n->refOffset(ox2, oy2);
    // Keep the box where it is: move the position by the offset change, rotated and scaled.
    detail::Affine m = detail::localTransform(*n);
    // A 100 x 40 box, unscaled and unrotated, with its centre at (60, 40) has the offset (50, 20).
    // Changed to topLeft the offset is (0, 0), so the position moves by (-50, -20) to (10, 20).
    n->x += m.a * (ox2 - ox1) + m.c * (oy2 - oy1);
    n->y += m.b * (ox2 - ox1) + m.d * (oy2 - oy1);
    detail::syncBodyToNode(*n);
}
ReferencePoint DisplayObject::referencePoint() const { return valid() ? node_->ref : ReferencePoint::center; }
Bounds DisplayObject::contentBounds() const {
    Bounds b;
    if (!valid()) return b;
    // A group without any box gives all zeros, not a box at its position.
    if (!detail::boundsUnder(*node_, detail::worldTransform(*node_), b)) return {};
    return b;
}
Group DisplayObject::parent() const {
    if (!valid() || !node_->parent) return {};
    auto* p = node_->parent;
    // Runs at most once, since every path returns or breaks. The node knows its parent only by raw
    // pointer, while a Group handle needs the shared owner.
    for (auto* c = detail::core(); c;) {
        // Find the shared owner of the parent through the grand-parent (or the root).
        if (c->root.get() == p) return Group(c->root);
        if (p->parent)
            for (auto& s : p->parent->children)
                if (s.get() == p) return Group(s);
        break;
    }
    return {};
}
void DisplayObject::toFront() {
    Node* n = live(node_);
    if (!n || !n->parent) return;
    auto& sib = n->parent->children;
    auto it = std::find(sib.begin(), sib.end(), node_);
    // Moves the object to the end and keeps the order of the others: [A, B, C, D] with B in front
    // becomes [A, C, D, B].
    if (it != sib.end()) std::rotate(it, it + 1, sib.end());
}
void DisplayObject::toBack() {
    Node* n = live(node_);
    if (!n || !n->parent) return;
    auto& sib = n->parent->children;
    auto it = std::find(sib.begin(), sib.end(), node_);
    if (it != sib.end()) std::rotate(sib.begin(), it, it + 1);
    // The scenes' views stay below every other object of the top level.
    auto* c = detail::core();
    // The object has just gone to index 0, so the scenes' layer is moved back below it and the
    // object ends up right above that layer.
    if (c && n->parent == c->root.get() && node_ != c->scenesLayer) {
        auto sl = std::find(sib.begin(), sib.end(), c->scenesLayer);
        if (sl != sib.end()) std::rotate(sib.begin(), sl, sl + 1);
    }
}
void DisplayObject::removeSelf() {
    Node* n = live(node_);
    auto* c = detail::core();
    if (!n || !c) return;
    if (node_ == c->root || node_ == c->scenesLayer) return;  // the top level stays
    // This owner keeps the node alive until the function ends, even if the handle it was called on
    // sits inside a listener that is dropped on the way.
    auto keep = node_;
    if (n->parent) std::erase(n->parent->children, keep);
    n->parent = nullptr;
    c->removeNodeTree(*n);
    // A text field that goes takes the keyboard with it.
    if (auto kf = c->keyboardFocus.lock(); kf && kf->gone) setKeyboardFocus({});
}
const std::string& DisplayObject::name() const { return valid() ? node_->name : emptyString(); }
void DisplayObject::setName(const std::string& s) {
    if (Node* n = live(node_)) n->name = s;
}
const std::string& DisplayObject::type() const { return valid() ? node_->type : emptyString(); }
void DisplayObject::setType(const std::string& s) {
    if (Node* n = live(node_)) n->type = s;
}
Listener DisplayObject::addTouch(std::function<bool(const TouchEvent&)> fn) {
    Node* n = live(node_);
    return n && fn ? n->touch.add(std::move(fn)) : Listener();
}
Listener DisplayObject::addTap(std::function<bool(const TapEvent&)> fn) {
    Node* n = live(node_);
    return n && fn ? n->tap.add(std::move(fn)) : Listener();
}

// ---- Group ----

Group Group::from(const DisplayObject& o) { return o.kind() == ObjectKind::group ? Group(o.node()) : Group(); }

// The largest index is clamped to the number of children, which means on top.
void Group::insert(const DisplayObject& child) { insert(static_cast<std::size_t>(-1), child); }

void Group::insert(std::size_t index, const DisplayObject& child) {
    Node* g = live(node_);
    Node* ch = child.valid() ? child.node().get() : nullptr;
    if (!g || !ch || ch == g) return;
    // Walks up from this group; putting one of its own ancestors inside it would close the tree
    // into a loop.
    for (Node* p = g; p; p = p->parent)
        if (p == ch) return;  // a group cannot go inside itself
    auto keep = child.node();
    // The child leaves its old group before the index is clamped, so within one group the index
    // counts the list without it: [A, B, C] with A inserted at 2 becomes [B, C, A].
    if (ch->parent) std::erase(ch->parent->children, keep);
    ch->parent = g;
    index = std::min(index, g->children.size());
    // At the top level nothing goes below the scenes' views.
    if (auto* c = detail::core(); c && g == c->root.get()) {
        auto sl = std::find(g->children.begin(), g->children.end(), c->scenesLayer);
        // The lowest place allowed is one above the scenes' layer: with that layer at 0, index 0
        // becomes 1.
        if (sl != g->children.end()) index = std::max(index, static_cast<std::size_t>(sl - g->children.begin()) + 1);
    }
    g->children.insert(g->children.begin() + static_cast<std::ptrdiff_t>(index), keep);
}

std::size_t Group::numChildren() const { return valid() ? node_->children.size() : 0; }
DisplayObject Group::child(std::size_t i) const {
    if (!valid() || i >= node_->children.size()) return {};
    return DisplayObject(node_->children[i]);
}
void Group::removeChildren() {
    if (!valid()) return;
    // A copy is walked, because each removeSelf() erases from the group's own list.
    auto kids = node_->children;
    for (auto& k : kids) DisplayObject(k).removeSelf();
}

Group stage() {
    auto* c = detail::core();
    return c ? Group(c->root) : Group();
}

Group newGroup(const Group& parent) {
    if (!detail::core()) return {};
    auto n = makeNode(ObjectKind::group);
    detail::attach(n, parent);
    return Group(n);
}

// ---- Images ----

DisplayObject newImageRect(const Group& parent, const std::string& file, double width, double height, double left,
                           double top, BaseDir dir) {
    auto* c = detail::core();
    if (!c) return {};
    auto pic = c->loadPicture(file, dir);
    if (!pic) return {};
    auto n = makeNode(ObjectKind::image);
    n->picture = pic;
    // The whole picture is the source, and the destination rectangle stretches it to the size
    // asked for.
    n->src = {0, 0, pic->surface->w, pic->surface->h};
    n->width = width;
    n->height = height;
    n->dst = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    placeTopLeft(*n, left, top);
    detail::attach(n, parent);
    return DisplayObject(n);
}

DisplayObject newImage(const Group& parent, const std::string& file, double left, double top, BaseDir dir) {
    auto* c = detail::core();
    if (!c) return {};
    auto pic = c->loadPicture(file, dir);
    if (!pic) return {};
    // Loaded here only to learn the size in pixels; the second load inside newImageRect() finds it
    // in the cache.
    return newImageRect(parent, file, pic->surface->w, pic->surface->h, left, top, dir);
}

// ---- Texts ----

Text Text::from(const DisplayObject& o) { return o.kind() == ObjectKind::text ? Text(o.node()) : Text(); }
const std::string& Text::text() const { return valid() && node_->text ? node_->text->text : emptyString(); }
void Text::setText(const std::string& t) {
    Node* n = live(node_);
    // An unchanged text returns early, so code may set the same text every frame without a new
    // rendering.
    if (!n || !n->text || n->text->text == t) return;
    n->text->text = t;
    detail::updateText(*n);
}
void Text::setColor(Color col) {
    if (Node* n = live(node_); n && n->text) n->text->color = col;
}
Color Text::color() const { return valid() && node_->text ? node_->text->color : Color{0, 0, 0, 0}; }
void Text::setFontSize(double size) {
    Node* n = live(node_);
    if (!n || !n->text) return;
    // Whole sizes of at least 1: 19.5 becomes 20, and 0.2 rounds to 0 and becomes 1.
    n->text->fontSize = std::max(1, static_cast<int>(std::lround(size)));
    detail::updateText(*n);
}

Text newText(const Group& parent, const TextOptions& o) {
    auto* c = detail::core();
    if (!c) return {};
    auto path = findFontFile(o.font);
    int size = std::max(1, static_cast<int>(std::lround(o.fontSize)));
    // Opens the font before any node is made, so a failure gives a null text; updateText() then
    // finds the font in the cache.
    if (path.empty() || !c->font(path, size)) return {};
    auto n = makeNode(ObjectKind::text);
    n->text = std::make_unique<detail::TextState>();
    n->text->text = o.text;
    n->text->fontPath = path;
    n->text->fontSize = size;
    n->text->boxWidth = o.width;
    n->text->boxHeight = o.height;
    n->text->align = o.align;
    n->text->color = o.color;
    // Must come before placeTopLeft(), which needs the width and height worked out here.
    detail::updateText(*n);
    placeTopLeft(*n, o.left, o.top);
    detail::attach(n, parent);
    return Text(n);
}

// ---- Shapes ----

Shape Shape::from(const DisplayObject& o) {
    auto k = o.kind();
    bool shape = k == ObjectKind::circle || k == ObjectKind::rect || k == ObjectKind::roundedRect || k == ObjectKind::line;
    return shape ? Shape(o.node()) : Shape();
}
void Shape::setFillColor(Color col) {
    if (Node* n = live(node_)) n->fill = col;
}
Color Shape::fillColor() const { return valid() ? node_->fill : Color{0, 0, 0, 0}; }
void Shape::setStrokeColor(Color col) {
    if (Node* n = live(node_)) n->stroke = col;
}
Color Shape::strokeColor() const { return valid() ? node_->stroke : Color{0, 0, 0, 0}; }
void Shape::setStrokeWidth(double w) {
    if (Node* n = live(node_)) n->strokeWidth = std::max(0.0, w);
}
double Shape::strokeWidth() const { return valid() ? node_->strokeWidth : 0; }

namespace {
Shape newBox(const Group& parent, ObjectKind kind, double left, double top, double w, double h, double corner) {
    if (!detail::core()) return {};
    auto n = makeNode(kind);
    n->width = std::max(0.0, w);
    n->height = std::max(0.0, h);
    // The radius is at most half the shorter side: 30 on a box of 100 x 40 becomes 20. The sizes
    // are made non-negative first, so the upper limit cannot fall below 0.
    n->cornerRadius = std::clamp(corner, 0.0, std::min(n->width, n->height) / 2);
    placeTopLeft(*n, left, top);
    detail::attach(n, parent);
    return Shape(n);
}
}  // namespace

Shape newCircle(const Group& parent, double cx, double cy, double r) {
    r = std::max(0.0, r);
    // The box starts one radius left of and above the centre, so its centre reference point gives
    // x = cx and y = cy again.
    return newBox(parent, ObjectKind::circle, cx - r, cy - r, 2 * r, 2 * r, r);
}
Shape newRect(const Group& parent, double left, double top, double w, double h) {
    return newBox(parent, ObjectKind::rect, left, top, w, h, 0);
}
Shape newRoundedRect(const Group& parent, double left, double top, double w, double h, double corner) {
    return newBox(parent, ObjectKind::roundedRect, left, top, w, h, corner);
}
// Keeps both ends relative to the top-left of their box. From (10, 50) to (30, 20) the box is 20 x
// 30 at (10, 20), the ends are (0, 30) and (20, 0), and x/y are (10, 50).
Shape newLine(const Group& parent, double x1, double y1, double x2, double y2) {
    if (!detail::core()) return {};
    auto n = makeNode(ObjectKind::line);
    double minX = std::min(x1, x2), minY = std::min(y1, y2);
    n->width = std::abs(x2 - x1);
    n->height = std::abs(y2 - y1);
    n->lx1 = x1 - minX;
    n->ly1 = y1 - minY;
    n->lx2 = x2 - minX;
    n->ly2 = y2 - minY;
    n->refIsFirstPoint = true;
    n->strokeWidth = 1;
    n->x = x1;
    n->y = y1;
    detail::attach(n, parent);
    return Shape(n);
}

// ---- Look-up ----

namespace {
// Tests a node before its children and the children from the bottom up, which gives the order of
// the result.
void collect(const std::shared_ptr<Node>& n, const std::function<bool(const DisplayObject&)>& pred,
             std::vector<DisplayObject>& out) {
    if (n->gone) return;
    DisplayObject o(n);
    if (pred(o)) out.push_back(o);
    // A copy, as pred may insert or remove objects during the walk. Those removed in the meantime
    // are skipped by the gone check.
    auto kids = n->children;
    for (auto& k : kids) collect(k, pred, out);
}
}  // namespace

std::vector<DisplayObject> findObjects(const std::function<bool(const DisplayObject&)>& pred, const Group& root) {
    std::vector<DisplayObject> out;
    auto* c = detail::core();
    if (root.node() && !root.valid()) return out;  // a removed group holds nothing
    std::shared_ptr<Node> r = root.valid() ? root.node() : (c ? c->root : nullptr);
    // The search starts at the root node itself, so that one is put to pred as well.
    if (r && pred) collect(r, pred, out);
    return out;
}

}  // namespace platform
