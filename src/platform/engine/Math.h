#pragma once
#include <cmath>

namespace citydrive {

struct Vector2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    Vector3 Normalized() const { return NormalizedBy(Magnitude()); }
    // Normalized(), for a caller that has this vector's Magnitude() at hand.
    Vector3 NormalizedBy(float magnitude) const {
        return magnitude > 1e-6f ? *this * (1.0f / magnitude) : Vector3{};
    }
    static float Dot(const Vector3& a, const Vector3& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).Magnitude(); }
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    static Color Lerp(const Color& from, const Color& to, float t) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

// Turns a heading in degrees about the vertical axis into a unit vector on
// the ground plane (0 degrees faces +z, 90 faces +x).
inline Vector3 HeadingToDirection(float degrees) {
    const float radians = degrees * 3.14159265358979f / 180.0f;
    return {std::sin(radians), 0.0f, std::cos(radians)};
}

inline float DirectionToHeading(const Vector3& direction) {
    // On a street grid most directions lie along an axis, where the
    // arctangent is a multiple of a quarter turn known without the maths
    // library: the values below are the ones std::atan2 gives there.
    const float x = direction.x;
    const float z = direction.z;
    auto nonZero = [](float v) { return v > 0 || v < 0; };  // false for NaN too
    float radians = 0;
    if (x == 0 && nonZero(z)) {
        radians = z > 0 ? x : std::copysign(3.14159265358979f, x);
    } else if (z == 0 && nonZero(x)) {
        radians = std::copysign(1.57079632679490f, x);
    } else {
        radians = std::atan2(x, z);
    }
    return radians * 180.0f / 3.14159265358979f;
}

}  // namespace citydrive
