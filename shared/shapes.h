#pragma once
// The physics outlines of the game's bodies: "guy", traced as small convex polygons, in pixels
// around the body's centre.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FixtureFilter {
    int categoryBits = 1;
    int maskBits = 65535;
    int groupIndex = 0;
};

struct Fixture {
    std::string pe_fixture_id;     ///< a text naming the fixture (empty in "guy")
    double density = 0, friction = 0, bounce = 0;
    FixtureFilter filter;
    std::vector<double> shape;     ///< corners of one convex polygon: x1, y1, x2, y2 ...; empty for a circle
    std::optional<double> radius;  ///< a circle's radius, for a fixture without shape
};

/// One call's outlines, already scaled.
class PhysicsData {
public:
    /// Body name to its fixtures, in list order.
    std::map<std::string, std::vector<Fixture>, std::less<>> data;

    /// The fixtures of the named body, in list order; empty for a body the data does not hold.
    const std::vector<Fixture>& get(std::string_view name) const;

    /// The pe_fixture_id of the fixture at index (from 1) of the named body; absent when the body
    /// or the place does not exist.
    std::optional<std::string> getFixtureId(std::string_view name, int index) const;
};

class ShapesModule {
public:
    /// Builds the outlines afresh with every coordinate (or radius) times scale; earlier calls'
    /// scales do not carry over.
    PhysicsData physicsData(double scale = 1) const;
};

extern const ShapesModule shapes;
