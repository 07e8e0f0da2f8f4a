/*
 * Tests the vector and matrix helpers and GetInterceptTime. A fixed-seed generator supplies
 * repeatable random inputs, and Product is a double-precision reference for the matrix multiplies,
 * including calls whose output aliases an input. Intercept times are checked twice: against
 * hand-worked cases, then across random trials where the returned time must really bring
 * projectile and target together.
 */
#include "Core/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// EXPECT_FLOAT_EQ allows a few units in the last place, so computed values like 0.6 and 0.8 still
// match.
void ExpectVec(const tVector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// Small fixed-seed generator: uniform floats in [lo, hi).
struct tLcg {
    uint32_t state;
    float Next(float lo, float hi)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the same seed always yields the same sequence.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits give 0..16777215, and dividing by 2^24 maps them exactly into [0, 1),
        // since a float mantissa holds 24 bits.
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
    tVector3 Vec(float lo, float hi)
    {
        // Draws run in x, y, z order, three consecutive values per vector.
        float x = Next(lo, hi), y = Next(lo, hi);
        return {x, y, Next(lo, hi)};
    }
};

// Sums each element in double and rounds once, giving a reference that does not depend on float
// summation order; M needs an m[N][N] member.
template <int N, class M>
M Product(const M& a, const M& b)
{
    M r;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            double s = 0;
            for (int k = 0; k < N; ++k)
                s += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = static_cast<float>(s);
        }
    return r;
}

template <int N, class M>
void ExpectMat(const M& got, const M& want)
{
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-4f) << i << "," << j;
}

}  // namespace

TEST(Vector, Constants)
{
    ExpectVec(g_vecZero, 0, 0, 0);
    ExpectVec(g_vecAxisX, 1, 0, 0);
    ExpectVec(g_vecAxisY, 0, 1, 0);
    ExpectVec(g_vecAxisZ, 0, 0, 1);
    const float want[6][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i)
        ExpectVec(g_vecNegAxes[i], want[i][0], want[i][1], want[i][2]);
}

TEST(Vector, Arithmetic)
{
    tVector3 a{1, 2, 3}, b{4, -5, 6};
    ExpectVec(Vec3Add(a, b), 5, -3, 9);
    ExpectVec(Vec3Sub(a, b), -3, 7, -3);
    ExpectVec(Vec3Scale(a, 2), 2, 4, 6);
    ExpectVec(Vec3Negate(a), -1, -2, -3);
    ExpectVec(Vec3Cross(g_vecAxisX, g_vecAxisY), 0, 0, 1);
    // Components are y1z2−z1y2, z1x2−x1z2, x1y2−y1x2, i.e. 27, 6, −13.
    ExpectVec(Vec3Cross(a, b), 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4);
    EXPECT_FLOAT_EQ(Vec3LengthSq(a), 14);

    tVector3 c = a;
    ExpectVec(Vec3AddTo(c, b), 5, -3, 9);
    ExpectVec(c, 5, -3, 9);
    ExpectVec(Vec3SubFrom(c, b), 1, 2, 3);
    ExpectVec(Vec3ScaleBy(c, -1), -1, -2, -3);
    ExpectVec(c, -1, -2, -3);
    Vec3AddTo(c, c);  // operand and result alike
    ExpectVec(c, -2, -4, -6);
    Vec3Set(c, 7, 8, 9);
    ExpectVec(c, 7, 8, 9);
}

TEST(Vector, NormalizeAndSetLength)
{
    tVector3 v{3, 0, 4};
    Vec3Normalize(v);
    ExpectVec(v, 0.6f, 0, 0.8f);
    Vec3SetLength(v, 10);
    ExpectVec(v, 6, 0, 8);

    tVector3 z = g_vecZero;
    Vec3Normalize(z);
    ExpectVec(z, 0, 0, 0);
    // A zero vector stays zero under both calls instead of becoming NaN from a division by its
    // length.
    Vec3SetLength(z, 5);
    ExpectVec(z, 0, 0, 0);
}

TEST(Vector, MatrixProductsWithAliasedOutput)
{
    tLcg rng{3};
    tMatrix3 a, b;
    tMatrix4 p, q;
    for (int i = 0; i < 16; ++i) {
        p.m[i / 4][i % 4] = rng.Next(-2, 2);
        q.m[i / 4][i % 4] = rng.Next(-2, 2);
        // a and b are filled only during the first nine passes, so their draws interleave with
        // those of p and q.
        if (i < 9) {
            a.m[i / 3][i % 3] = rng.Next(-2, 2);
            b.m[i / 3][i % 3] = rng.Next(-2, 2);
        }
    }

    tMatrix3 aa = Product<3>(a, a);
    tMatrix3 ab = Product<3>(aa, b);
    // Mat3MulTo stores the product in its first argument and returns it; matching aa shows it
    // reads all of a before overwriting it.
    tMatrix3 copy = Mat3MulTo(a, a);
    ExpectMat<3>(a, aa);
    ExpectMat<3>(copy, aa);
    // a now holds a·a, so this gives (a·a)·b.
    Mat3MulTo(a, b);
    ExpectMat<3>(a, ab);

    tMatrix4 pq = Product<4>(p, q);
    tMatrix4 pqq = Product<4>(pq, q);
    // q·q is taken before q is overwritten below.
    tMatrix4 pp = Product<4>(q, q);
    tMatrix4 out;
    EXPECT_EQ(&Mat4Mul(p, q, out), &out);
    ExpectMat<4>(out, pq);
    Mat4Mul(out, q, out);  // output is the left operand
    ExpectMat<4>(out, pqq);
    Mat4Mul(q, q, q);  // output is both operands
    ExpectMat<4>(q, pp);

    // Row vectors: a translation sits in the fourth row and composes by addition.
    tMatrix4 t1 = {}, t2 = {};
    for (int i = 0; i < 4; ++i)
        t1.m[i][i] = t2.m[i][i] = 1;
    // With row vectors the translation lives in row 3; t1·t2 makes row 3 equal to (2, 5, 0, 1).
    t1.m[3][0] = 2;
    t2.m[3][1] = 5;
    Mat4Mul(t1, t2, out);
    EXPECT_FLOAT_EQ(out.m[3][0], 2);
    EXPECT_FLOAT_EQ(out.m[3][1], 5);
    EXPECT_FLOAT_EQ(out.m[3][3], 1);
}

TEST(InterceptTime, Cases)
{
    const tVector3 origin = g_vecZero;
    struct {
        const char* what;
        tVector3 dir, target;
        float u, w, want;
    } cases[] = {
        {"target at rest: distance over speed", g_vecAxisX, {3, 4, 0}, 0, 5, 1},
        {"head-on, closing at 5", {-1, 0, 0}, {10, 0, 0}, 2, 3, 2},
        {"target fleeing slower", g_vecAxisX, {10, 0, 0}, 1, 3, 5},
        {"target fleeing faster", g_vecAxisX, {10, 0, 0}, 4, 3, 0},
        {"equal speeds, approaching", {-1, 0, 0}, {10, 0, 0}, 3, 3, 0},
        {"equal speeds, crossing", g_vecAxisY, {10, 0, 0}, 3, 3, 0},
        {"shooter inside the target", g_vecAxisY, {0, 0, 0}, 1, 2, 0},
        {"crossing 3-4-5", g_vecAxisY, {4, 0, 0}, 3, 5, 1},
        {"faster target coming at the shooter", {-1, 0, 0}, {10, 0, 0}, 4, 1, 2},
    };
    // The target moves along dir at speed u and the projectile flies at w; 0 means no intercept.
    // Head-on: the gap of 10 closes at 2+3=5, so t=2. Crossing: at t=1 the target is at (4,3,0),
    // distance 5 = 5·1. Equal speeds give 0 even when approaching.
    for (const auto& c : cases)
        EXPECT_NEAR(GetInterceptTime(c.dir, c.target, origin, c.u, c.w), c.want, 1e-5f) << c.what;

    // Shooter away from the origin: only the difference counts.
    tVector3 shooter{100, -50, 7};
    tVector3 target = Vec3Add(shooter, {3, 4, 0});
    // The target is offset (3,4,0) from the shooter and at rest, so 5/5 gives 1.
    EXPECT_NEAR(GetInterceptTime(g_vecAxisZ, target, shooter, 0, 5), 1, 1e-5f);
}

TEST(InterceptTime, ReturnedTimeReallyMeets)
{
    tLcg rng{2024};
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        tVector3 dir = rng.Vec(-1, 1);
        // Near-zero directions are skipped because normalizing them would be ill-defined.
        if (Vec3LengthSq(dir) < 1e-4f)
            continue;
        Vec3Normalize(dir);
        tVector3 target = rng.Vec(-500, 500);
        tVector3 shooter = rng.Vec(-500, 500);
        float u = rng.Next(0, 100);
        float w = rng.Next(1, 200);
        // Nearly equal speeds leave a badly conditioned quadratic in floats.
        if (std::fabs(u * u - w * w) < 0.01f * w * w)
            continue;

        float t = GetInterceptTime(dir, target, shooter, u, w);
        ASSERT_GE(t, 0);
        if (w > u) {  // a faster projectile always gets there
            EXPECT_GT(t, 0) << "case " << i;
        }
        if (t == 0)
            continue;
        ++hits;
        // Recomputes in double the target position at time t, relative to the shooter; its
        // distance must equal w·t.
        double px = target.x + double(dir.x) * u * t - shooter.x;
        double py = target.y + double(dir.y) * u * t - shooter.y;
        double pz = target.z + double(dir.z) * u * t - shooter.z;
        double miss = std::sqrt(px * px + py * py + pz * pz) - double(w) * t;
        // The miss is judged relative to the distance flown, with a floor of 1 so short flights
        // are judged absolutely.
        double scale = std::max(1.0, double(w) * t);
        ASSERT_LT(std::fabs(miss) / scale, 1e-3) << "case " << i << " t=" << t;
    }
    // More than half of the 20000 trials must produce a real intercept, so the check is not
    // vacuous.
    EXPECT_GT(hits, 10000);
}
