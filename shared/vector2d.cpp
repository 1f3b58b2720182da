/*
 * Plain arithmetic on x and y, where the static forms return new vectors and the others change the
 * vector in place.
 */
#include "shared/vector2d.h"

#include <cmath>

Vector2D Vector2D::Add(const Vector2D& a, const Vector2D& b) { return {a.x + b.x, a.y + b.y}; }
Vector2D Vector2D::Sub(const Vector2D& a, const Vector2D& b) { return {a.x - b.x, a.y - b.y}; }
Vector2D Vector2D::Mult(const Vector2D& v, double s) { return {v.x * s, v.y * s}; }
// Nothing checks s: dividing by 0 gives infinities or NaN.
Vector2D Vector2D::Div(const Vector2D& v, double s) { return {v.x / s, v.y / s}; }

Vector2D Vector2D::Normalize(const Vector2D& v) {
    Vector2D n = v;
    n.normalize();
    return n;
}

Vector2D Vector2D::Perpendicular(const Vector2D& v) { return {v.y, -v.x}; }

double Vector2D::magnitude() const { return std::sqrt(x * x + y * y); }

void Vector2D::add(const Vector2D& w) { x += w.x; y += w.y; }
void Vector2D::sub(const Vector2D& w) { x -= w.x; y -= w.y; }
void Vector2D::mult(double s) { x *= s; y *= s; }
void Vector2D::div(double s) { x /= s; y /= s; }

void Vector2D::normalize() {
    double m = magnitude();
    // Without the test a zero vector would become NaN. (3, 4) has m = 5 and becomes (0.6, 0.8).
    if (m > 0) div(m);
}

void Vector2D::rotate(double t) {
    double c = std::cos(t), s = std::sin(t);
    // Both results need the old x and y, so neither is stored until both are computed.
    double nx = c * x - s * y;
    double ny = s * x + c * y;
    x = nx;
    y = ny;
}
