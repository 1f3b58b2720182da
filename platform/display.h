#pragma once
// The display list. Objects live in groups; a group draws its children in insertion order (the last
// one on top). The top level (stage()) holds the scenes' views at its back and, above them, every
// object put outside a scene.
//
// Placement: an image, rectangle or text is made with its top-left corner at the given point, a
// circle around its centre. Afterwards x/y are those of the object's reference point, its centre
// unless setReferencePoint() names another. Positions are relative to the parent group; bodies
// (physics.h) work in top-level content coordinates, so objects with bodies belong in groups that
// are neither moved nor scaled.
//
// Lifetime: see handle.h. Every method below does nothing on a null or removed object, and reads
// give 0, false, empty or a null handle.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"

namespace platform {

namespace detail {
struct Node;
}

class Group;
class Body;
struct TouchEvent;
struct TapEvent;

/// Red, green, blue and alpha on the 0 to 255 scale.
struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

/// An axis-aligned rectangle in content coordinates.
struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool contains(double x, double y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
};

enum class ReferencePoint { center, topLeft, topCenter, topRight, centerLeft, centerRight, bottomLeft, bottomCenter, bottomRight };

enum class ObjectKind { none, group, image, sprite, text, circle, rect, roundedRect, line };

class DisplayObject {
public:
    /// A null object.
    DisplayObject() = default;
    explicit DisplayObject(std::shared_ptr<detail::Node> node) : node_(std::move(node)) {}

    /// True until removed (itself or through a group above it) or the runtime ends.
    bool valid() const;
    explicit operator bool() const { return valid(); }
    ObjectKind kind() const;

    /// Position of the reference point in the parent's coordinates. Setting it moves the body too.
    double x() const;
    double y() const;
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    /// Scale about the reference point; a negative scale flips.
    double xScale() const;
    double yScale() const;
    void setXScale(double s);
    void setYScale(double s);
    void setScale(double sx, double sy);
    /// Rotation in degrees, clockwise on screen, about the reference point.
    double rotation() const;
    void setRotation(double degrees);
    /// Opacity 0 to 1 (values outside are clamped); multiplies down through groups.
    double alpha() const;
    void setAlpha(double a);
    bool isVisible() const;
    void setVisible(bool v);
    /// When true the object takes touches and taps also while invisible or at alpha 0.
    bool isHitTestable() const;
    void setHitTestable(bool v);

    /// Size before scaling (a group: the size of its children's bounds).
    double width() const;
    double height() const;
    /// Changes what x/y refer to; the object stays where it is on screen.
    void setReferencePoint(ReferencePoint p);
    ReferencePoint referencePoint() const;
    /// The object's box on screen in content coordinates (empty for a removed object).
    Bounds contentBounds() const;

    /// The group it is in (null for the top level and for removed objects).
    Group parent() const;
    /// Moves it to the top (front) or bottom (back) of its group.
    void toFront();
    void toBack();
    /// Removes it, its children and their bodies and listeners; also stops their transitions.
    void removeSelf();

    /// Free text tags. `name` lets tests and the harness find objects; `type` tags objects that
    /// take part in contacts ("player", "weapon" ...).
    const std::string& name() const;
    void setName(const std::string& n);
    const std::string& type() const;
    void setType(const std::string& t);

    /// Touch listener: gets touches that hit this object (or that it has the focus of). Return
    /// true when handled; an unhandled touch goes on to the objects below. (input.h)
    Listener addTouch(std::function<bool(const TouchEvent&)> fn);
    /// Tap listener: a short touch that began and ended on the object. Return true when handled.
    Listener addTap(std::function<bool(const TapEvent&)> fn);

    /// The physics body (physics.h), or null.
    Body body() const;

    bool operator==(const DisplayObject& o) const { return node_ == o.node_; }
    /// Identity for maps; 0 for a null object.
    std::size_t id() const { return reinterpret_cast<std::size_t>(node_.get()); }
    const std::shared_ptr<detail::Node>& node() const { return node_; }

protected:
    std::shared_ptr<detail::Node> node_;
};

/// A group: a display object that holds others.
class Group : public DisplayObject {
public:
    Group() = default;
    using DisplayObject::DisplayObject;
    /// The object as a group, or null when it is not one.
    static Group from(const DisplayObject& o);

    /// Puts `child` on top of this group; a child of another group moves here (keeping its x/y).
    void insert(const DisplayObject& child);
    /// Puts `child` at position `index` (0 = bottom); clamped to the number of children.
    void insert(std::size_t index, const DisplayObject& child);
    std::size_t numChildren() const;
    /// Child at `index` (0 = bottom), or null.
    DisplayObject child(std::size_t index) const;
    /// Removes every child, keeps the group.
    void removeChildren();
};

/// A text object.
class Text : public DisplayObject {
public:
    Text() = default;
    using DisplayObject::DisplayObject;
    static Text from(const DisplayObject& o);
    const std::string& text() const;
    void setText(const std::string& t);
    void setColor(Color c);
    Color color() const;
    void setFontSize(double size);
};

/// Circles, rectangles, rounded rectangles and lines. A line's colour and width are its stroke.
class Shape : public DisplayObject {
public:
    Shape() = default;
    using DisplayObject::DisplayObject;
    static Shape from(const DisplayObject& o);
    void setFillColor(Color c);
    Color fillColor() const;
    void setStrokeColor(Color c);
    Color strokeColor() const;
    /// Width in content pixels of the outline (of a line: of the line itself).
    void setStrokeWidth(double w);
    double strokeWidth() const;
};

/// The top level group. Null without a runtime.
Group stage();
/// A new empty group at (0, 0) in `parent` (the top level when parent is null).
Group newGroup(const Group& parent = {});

/// An image at full size with its top-left corner at (left, top); null (and a log line) when the
/// file cannot be read as a picture.
DisplayObject newImage(const Group& parent, const std::string& file, double left = 0, double top = 0,
                       BaseDir dir = BaseDir::resource);
/// An image drawn at width x height content pixels, top-left corner at (left, top).
DisplayObject newImageRect(const Group& parent, const std::string& file, double width, double height,
                           double left = 0, double top = 0, BaseDir dir = BaseDir::resource);

enum class TextAlign { left, center, right };

/// The system fonts (Liberation Sans, the metrics of the common UI sans faces): regular and bold.
inline const std::string systemFont = "LiberationSans-Regular.ttf";
inline const std::string systemFontBold = "LiberationSans-Bold.ttf";
/// The display font of the build (the results texts): Comic Neue Bold, shipped in resources/fonts.
inline const std::string displayFont = "ComicNeue-Bold.otf";

struct TextOptions {
    std::string text;
    /// Top-left corner of the text, or of its box.
    double left = 0, top = 0;
    /// Box size; 0 means fit the text (width 0: one line). Text wraps at the box width and is cut
    /// at its height; `align` places each line within the box.
    double width = 0, height = 0;
    /// A font file: a bare name is looked for in the resources' "fonts/" and in the system's font
    /// folders; a name with a folder is taken in the resources; an absolute path as it is.
    std::string font = systemFont;
    double fontSize = 20;
    TextAlign align = TextAlign::left;
    Color color{255, 255, 255, 255};
};
/// A text; null when the font cannot be opened.
Text newText(const Group& parent, const TextOptions& options);

/// Shapes, filled white by default without outline (a line: white, width 1).
Shape newCircle(const Group& parent, double centerX, double centerY, double radius);
Shape newRect(const Group& parent, double left, double top, double width, double height);
Shape newRoundedRect(const Group& parent, double left, double top, double width, double height, double cornerRadius);
/// A line from (x1, y1) to (x2, y2); its reference point is the first point.
Shape newLine(const Group& parent, double x1, double y1, double x2, double y2);

/// Every live object below `root` (the top level when null), bottom first, for which `pred` holds.
std::vector<DisplayObject> findObjects(const std::function<bool(const DisplayObject&)>& pred, const Group& root = {});

}  // namespace platform

template <>
struct std::hash<platform::DisplayObject> {
    std::size_t operator()(const platform::DisplayObject& o) const noexcept { return o.id(); }
};
