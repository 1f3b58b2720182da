#include "tools/fighter/guy_art.h"

#include <stdexcept>

#include "tools/fighter/sequences.h"

namespace fighterart {
namespace {

const Sequence& find(const std::string& name) {
    for (const auto& s : sequences())
        if (s.name == name) return s;
    throw std::runtime_error("no sequence " + name);
}

struct Part {
    const char* sequence;
    int frames;
    double extraLean;  // running and dashing lean into the move
};

struct Action {
    const char* name;
    std::vector<Part> parts;
};

}  // namespace

std::vector<GuyFrame> guyFrames() {
    const Action actions[] = {
        {"standing", {{"stand", 4, 0}}},
        {"walking", {{"walk", 8, 0}}},
        {"running", {{"walk", 8, 18}}},
        {"jumping", {{"attack4", 3, 0}, {"jumpkick", 3, 0}}},
        {"dashing", {{"walk", 4, 32}}},
        {"kicking", {{"attack3", 4, 0}, {"fjumpkick", 4, 0}}},
        {"attacking", {{"attack1", 4, 0}, {"attack2", 4, 0}}},
        {"grappling", {{"throw", 6, 0}}},
        {"hit", {{"hit1", 3, 0}, {"hit2", 3, 0}}},
    };
    std::vector<GuyFrame> out;
    for (const auto& a : actions) {
        int n = 0;
        for (const auto& part : a.parts) {
            const Sequence& s = find(part.sequence);
            for (int i = 0; i < part.frames; ++i) {
                Pose p = poseAt(s, i * s.count / part.frames);
                p.lean += part.extraLean;
                out.push_back({std::string(a.name) + "-" + std::to_string(++n), p, s.weapon});
            }
        }
    }
    return out;
}

}  // namespace fighterart
