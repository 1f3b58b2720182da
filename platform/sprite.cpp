/*
 * Builds image sheets and sprites and moves the playing sprites on once a frame. runSprites()
 * works out a sprite's frame from its playing time, elapsedMs, and applySpriteFrame() turns that
 * frame into picture, source rectangle and size. Calls such as play() change the state at once,
 * but events go into one queue and reach listeners only when runSprites() ends with
 * deliverSpriteEvents(). Calls on a removed sprite do nothing or return a neutral value.
 */
#include <algorithm>
#include <cmath>

#include "platform/runtime_impl.h"

namespace platform {

using detail::Node;

int ImageSheet::frameCount() const { return data_ ? static_cast<int>(data_->frames.size()) : 0; }

ImageSheet newImageSheet(const std::string& file, const SheetOptions& options, BaseDir dir) {
    auto* c = detail::core();
    if (!c) return {};
    // setPictureFrame() clamps to the range from 1 to the frame count and relies on there being at
    // least one frame.
    if (options.frames.empty()) {
        logLine("platform: image sheet \"" + file + "\" has no frames");
        return {};
    }
    auto pic = c->loadPicture(file, dir);
    if (!pic) return {};
    auto d = std::make_shared<detail::SheetData>();
    d->picture = pic;
    d->frames = options.frames;
    return ImageSheet(d);
}

namespace {

const SequenceData* currentSeq(const Node& n) {
    if (!n.sprite || n.sprite->sequences.empty()) return nullptr;
    return &n.sprite->sequences[n.sprite->seq];
}

/// Length of one frame of a sequence in ms.
double frameLength(const SequenceData& s) {
    // A count below 1 is treated as 1, which avoids a division by zero. 8 frames in 400 ms give 50
    // ms each.
    const int count = std::max(1, s.count);
    return s.time > 0 ? s.time / count : frameMs;
}

void setPictureFrame(Node& n, const detail::SheetData& sheet, int index) {
    index = std::clamp(index, 1, static_cast<int>(sheet.frames.size()));
    const SheetFrame& f = sheet.frames[static_cast<std::size_t>(index - 1)];
    n.picture = sheet.picture;
    n.src = {f.x, f.y, f.width, f.height};
    // A trimmed frame keeps its untrimmed size, so the node does not change size with each cut.
    // For a 40 by 50 cut at (12, 8) in a 64 by 64 source, the node is 64 by 64 and the cut is
    // drawn at (12, 8).
    const bool trimmed = f.sourceWidth > 0 && f.sourceHeight > 0;
    n.width = trimmed ? f.sourceWidth : f.width;
    n.height = trimmed ? f.sourceHeight : f.height;
    n.dst = {static_cast<float>(trimmed ? f.sourceX : 0), static_cast<float>(trimmed ? f.sourceY : 0),
             static_cast<float>(f.width), static_cast<float>(f.height)};
}

Node* liveSprite(const std::shared_ptr<Node>& p) {
    return detail::alive(p) && p->sprite ? p.get() : nullptr;
}

}  // namespace

void detail::applySpriteFrame(Node& n) {
    const SequenceData* s = currentSeq(n);
    if (!s) return;
    const ImageSheet& sheet = s->sheet.valid() ? s->sheet : n.sprite->sheet;
    if (!sheet.valid()) return;
    // Both numbers count from 1, hence the -1: start 5 and frame 3 give sheet frame 7.
    setPictureFrame(n, *sheet.data(), s->start + n.sprite->frame - 1);
}

Sprite Sprite::from(const DisplayObject& o) { return o.kind() == ObjectKind::sprite ? Sprite(o.node()) : Sprite(); }

void Sprite::setSequence(const std::string& name) {
    Node* n = liveSprite(node_);
    if (!n) return;
    auto& seqs = n->sprite->sequences;
    auto it = std::find_if(seqs.begin(), seqs.end(), [&](const SequenceData& s) { return s.name == name; });
    if (it == seqs.end()) {
        logLine("platform: sprite has no sequence \"" + name + "\"");
        return;
    }
    n->sprite->seq = static_cast<std::size_t>(it - seqs.begin());
    n->sprite->frame = 1;
    n->sprite->elapsedMs = 0;
    n->sprite->playing = false;
    detail::applySpriteFrame(*n);
}

void Sprite::play() {
    Node* n = liveSprite(node_);
    auto* c = detail::core();
    if (!n || !c) return;
    auto& sp = *n->sprite;
    const SequenceData* s = currentSeq(*n);
    if (!s) return;
    if (!sp.playing) {
        const double total = s->time > 0 ? s->time : frameLength(*s) * std::max(1, s->count);
        // After the end elapsedMs still holds the full time, which tells an ended sprite from a
        // paused one: with 400 ms and loopCount 2, 800 starts over and 500 goes on.
        if (s->loopCount > 0 && sp.elapsedMs + detail::eps >= total * s->loopCount) {
            sp.frame = 1;  // it had ended: start over
            sp.elapsedMs = 0;
            detail::applySpriteFrame(*n);
        }
        sp.playing = true;
        // runSprites() skips a sprite whose startedFrame is the current frame, so its first
        // picture is not cut short by a play() just before the sprite phase.
        sp.startedFrame = c->frame;
    }
    // Delivered in the sprite phase, so a listener attached right after this call receives it.
    c->spriteEvents.emplace_back(node_, SpriteEvent{SpritePhase::began, s->name, sp.frame});
}

void Sprite::pause() {
    if (Node* n = liveSprite(node_)) n->sprite->playing = false;
}

void Sprite::setFrame(int frame) {
    Node* n = liveSprite(node_);
    if (!n) return;
    const SequenceData* s = currentSeq(*n);
    if (!s) return;
    n->sprite->frame = std::clamp(frame, 1, std::max(1, s->count));
    // The clock must follow, or the next runSprites() would jump back: frame 3 at 50 ms each sets
    // 100 ms. Runs already completed are forgotten, so loopCount counts afresh.
    n->sprite->elapsedMs = (n->sprite->frame - 1) * frameLength(*s);
    detail::applySpriteFrame(*n);
}

const std::string& Sprite::sequence() const {
    static const std::string none;
    Node* n = liveSprite(node_);
    const SequenceData* s = n ? currentSeq(*n) : nullptr;
    return s ? s->name : none;
}

int Sprite::frame() const {
    Node* n = liveSprite(node_);
    return n ? n->sprite->frame : 0;
}

bool Sprite::isPlaying() const {
    Node* n = liveSprite(node_);
    return n && n->sprite->playing;
}

Listener Sprite::addSpriteListener(std::function<void(const SpriteEvent&)> fn) {
    Node* n = liveSprite(node_);
    return n && fn ? n->sprite->listeners.add(std::move(fn)) : Listener();
}

Sprite newSprite(const Group& parent, const ImageSheet& sheet, const std::vector<SequenceData>& sequences) {
    auto* c = detail::core();
    if (!c || !sheet.valid() || sequences.empty()) return {};
    auto n = std::make_shared<Node>();
    n->kind = ObjectKind::sprite;
    n->sprite = std::make_unique<detail::SpriteState>();
    n->sprite->sheet = sheet;
    n->sprite->sequences = sequences;
    detail::applySpriteFrame(*n);
    detail::attach(n, parent);
    // The list holds weak pointers, so it does not keep a removed sprite alive; runSprites() drops
    // the dead entries.
    c->sprites.push_back(n);
    return Sprite(n);
}

DisplayObject newImageFromSheet(const Group& parent, const ImageSheet& sheet, int frame, double left, double top) {
    if (!detail::core() || !sheet.valid() || frame < 1 || frame > sheet.frameCount()) return {};
    auto n = std::make_shared<Node>();
    n->kind = ObjectKind::image;
    setPictureFrame(*n, *sheet.data(), frame);
    double ox, oy;
    n->refOffset(ox, oy);
    n->x = left + ox;
    n->y = top + oy;
    detail::attach(n, parent);
    return DisplayObject(n);
}

void Runtime::Impl::runSprites() {
    std::erase_if(sprites, [](const std::weak_ptr<Node>& w) { return !detail::alive(w.lock()); });
    auto snap = sprites;
    for (auto& w : snap) {
        auto n = w.lock();
        if (!detail::alive(n) || !n->sprite->playing || n->sprite->startedFrame >= frame) continue;
        auto& sp = *n->sprite;
        const SequenceData* s = currentSeq(*n);
        if (!s) continue;
        const int count = std::max(1, s->count);
        const double len = frameLength(*s);
        const double total = len * count;
        const int before = sp.frame;
        sp.elapsedMs += frameMs;
        const bool ends = s->loopCount > 0 && sp.elapsedMs + detail::eps >= total * s->loopCount;
        int after;
        if (ends) {
            // At the full time the remainder taken below would be about 0 and show frame 1, so the
            // last frame is set directly.
            after = count;
        } else {
            // The remainder is the time into the current run. With 4 frames of 50 ms, 120 ms gives
            // frame 3, and 230 ms is 30 ms into the second run, so frame 1.
            double intoRun = std::fmod(sp.elapsedMs + detail::eps, total);
            after = std::clamp(static_cast<int>(std::floor(intoRun / len)) + 1, 1, count);
        }
        // One "next" per frame passed through, so no frame's event is skipped.
        int steps = (after - before + count) % count;
        // The steps wrap with the sequence: from frame 3 to frame 1 of 4 is 2 steps, with events
        // for 4 and then 1.
        for (int i = 1; i <= steps; ++i) {
            int f = (before - 1 + i) % count + 1;
            spriteEvents.emplace_back(n, SpriteEvent{SpritePhase::next, s->name, f});
        }
        sp.frame = after;
        detail::applySpriteFrame(*n);
        if (ends) {
            // Cleared before the event goes out, so play() in an "ended" handler finds a stopped
            // sprite and restarts it.
            sp.playing = false;
            spriteEvents.emplace_back(n, SpriteEvent{SpritePhase::ended, s->name, after});
        }
    }
    // Handlers run after the loop, when the sprites have moved on, so frame() may already be ahead
    // of the frame in an event.
    deliverSpriteEvents();
}

void Runtime::Impl::deliverSpriteEvents() {
    // Handlers may queue more (play() inside "ended"); those are delivered in this same pass.
    int budget = 100000;
    // The budget ends a pass whose handlers keep queueing, such as play() inside "began"; what is
    // left stays queued for the next pass.
    while (!spriteEvents.empty() && budget-- > 0) {
        auto w = spriteEvents.front().first;
        auto ev = spriteEvents.front().second;  // a plain variable: clang cannot capture a binding
        spriteEvents.pop_front();
        auto n = w.lock();
        if (!detail::alive(n) || !n->sprite) continue;
        n->sprite->listeners.each([&](auto& fn) {
            fn(ev);
            return !detail::alive(n);  // removed by the handler: the rest see nothing
        });
    }
}

}  // namespace platform
