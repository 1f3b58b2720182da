#pragma once
// The 2D vector type. Class-level operations (capitalised) leave their arguments alone and return a
// new vector; the lower-case ones act on the vector itself.

struct Vector2D {
    double x = 0;
    double y = 0;

    Vector2D() = default;
    Vector2D(double x, double y) : x(x), y(y) {}

    // Class-level: new vectors.
    static Vector2D Add(const Vector2D& a, const Vector2D& b);
    static Vector2D Sub(const Vector2D& a, const Vector2D& b);
    static Vector2D Mult(const Vector2D& v, double s);
    static Vector2D Div(const Vector2D& v, double s);
    /// Length 1 in the direction of v; a zero vector comes back as it is.
    static Vector2D Normalize(const Vector2D& v);
    /// (v.y, -v.x): a quarter turn counter-clockwise as seen on screen (right becomes up).
    static Vector2D Perpendicular(const Vector2D& v);

    // On this vector.
    double magnitude() const;
    Vector2D copy() const { return *this; }
    /// (y, -x) as a new vector.
    Vector2D perpendicular() const { return Perpendicular(*this); }
    double dot(const Vector2D& w) const { return x * w.x + y * w.y; }
    bool equals(const Vector2D& w) const { return x == w.x && y == w.y; }
    void add(const Vector2D& w);
    void sub(const Vector2D& w);
    void mult(double s);
    void div(double s);
    /// In place; a zero vector stays zero.
    void normalize();
    /// Turns by t radians (clockwise on screen for a positive t, since y grows downward).
    void rotate(double t);
};
