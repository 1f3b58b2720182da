/*
 * Turns a constant table of corner lists into physics fixtures and looks fixtures up by body name.
 * Each physicsData call walks the table, scales it and returns a fresh result by value, so callers
 * share only read-only data. In that result get finds a body's list, and getFixtureId goes through
 * get.
 */
#include "shared/shapes.h"

#include <initializer_list>

namespace {

// The guy's outline at scale 1, around the centre of its 64 x 64 frame.
const std::initializer_list<std::initializer_list<double>> guyPolygons = {
    {-3, -19.5, 3.7, -16.7, 6.5, -10, 3.7, -3.3, -3, -0.5, -9.7, -3.3, -12.5, -10, -9.7, -16.7},  // head
    {-11, -16, -9, -26, -3, -19},                                                                   // near ear
    {0, -19, 5, -25, 6, -14},                                                                       // far ear
    {-8, -2, 5, -2, 8, 16, -6, 16},                                                                 // body
    {-14, -7, -4, -5, -4, 2, -14, 1},                                                               // arms
    {-8, 14, -2, 14, -3, 27, -9, 27},                                                               // near leg
    {2, 14, 8, 14, 10, 27, 4, 27},                                                                  // far leg
    {-13, 25, 11, 25, 11, 30, -13, 30},                                                             // feet
    {6, 10, 16, 2, 18, 5, 8, 14},                                                                   // tail
};

}  // namespace

const ShapesModule shapes{};

const std::vector<Fixture>& PhysicsData::get(std::string_view name) const {
    // A shared empty list, so that an unknown name can also be answered by reference; the lookup
    // inserts nothing.
    static const std::vector<Fixture> none;
    auto it = data.find(name);
    return it == data.end() ? none : it->second;
}

std::optional<std::string> PhysicsData::getFixtureId(std::string_view name, int index) const {
    const auto& fixtures = get(name);
    // An unknown body has size 0, so every index fails here. With 9 fixtures, 1 to 9 pass and
    // become 0 to 8.
    if (index < 1 || index > int(fixtures.size())) return std::nullopt;
    return fixtures[index - 1].pe_fixture_id;
}

PhysicsData ShapesModule::physicsData(double scale) const {
    PhysicsData d;
    auto& guy = d.data["guy"];
    for (const auto& polygon : guyPolygons) {
        Fixture f;
        f.density = 2;
        f.friction = 0;
        f.bounce = 0;
        f.filter = {1, 65535, 0};
        // Scaling is about the origin: at scale 2 the head's first corner (-3, -19.5) becomes (-6,
        // -39).
        for (double v : polygon) f.shape.push_back(v * scale);
        guy.push_back(f);
    }
    return d;
}
